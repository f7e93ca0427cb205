# histogram_bench: the histogram's counting of a 1080p frame against the display's own work on it.
if(TARGET kvr_app_screens AND TARGET kvr_virtual_drm)
  add_executable(histogram_bench ${CMAKE_CURRENT_LIST_DIR}/histogram_bench.cpp)
  target_link_libraries(histogram_bench PRIVATE kvr_app_screens kvr_virtual_drm kvr_imglib benchmark::benchmark)
  target_compile_definitions(histogram_bench PRIVATE KVR_DATA_DIR="${KVR_DATA_DIR}")
  add_dependencies(histogram_bench kvr_data)
endif()
