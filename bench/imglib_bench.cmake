# imglib_bench: the live-picture conversions at 1920x1080 against OpenCV and the memcpy floor.
if(TARGET kvr_imglib AND TARGET kvr_opencv_ref)
  add_executable(imglib_bench ${CMAKE_CURRENT_LIST_DIR}/imglib_bench.cpp)
  target_link_libraries(imglib_bench PRIVATE kvr_imglib kvr_opencv_ref benchmark::benchmark Threads::Threads)
endif()
