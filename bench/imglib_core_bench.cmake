# imglib_core_bench: image copy against memcpy, and the cost of one banded job on the pool.
if(TARGET kvr_imglib)
  add_executable(imglib_core_bench ${CMAKE_CURRENT_LIST_DIR}/imglib_core_bench.cpp)
  target_link_libraries(imglib_core_bench PRIVATE kvr_imglib benchmark::benchmark Threads::Threads)
endif()
