# The snapshot writer's cost on the frame thread: save_image of a 1080p frame next to memcpy.
if(TARGET kvr_app_storage AND TARGET kvr_sim_usb)
  add_executable(snapshot_bench ${CMAKE_CURRENT_LIST_DIR}/snapshot_bench.cpp)
  target_link_libraries(snapshot_bench PRIVATE kvr_app_storage kvr_sim_usb benchmark::benchmark)
endif()
