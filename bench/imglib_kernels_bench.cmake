# imglib_kernels_bench: single portable kernels at 1920x1080 next to OpenCV on one thread.
if(TARGET kvr_imglib AND TARGET kvr_opencv_ref)
  add_executable(imglib_kernels_bench ${CMAKE_CURRENT_LIST_DIR}/imglib_kernels_bench.cpp)
  target_link_libraries(imglib_kernels_bench PRIVATE kvr_imglib kvr_opencv_ref benchmark::benchmark Threads::Threads)
endif()
