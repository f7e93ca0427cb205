# camera_sim_bench: the simulated camera's frame rendering against the memcpy floor.
if(TARGET kvr_camera_sim)
  add_executable(camera_sim_bench ${CMAKE_CURRENT_LIST_DIR}/camera_sim_bench.cpp)
  target_link_libraries(camera_sim_bench PRIVATE kvr_camera_sim benchmark::benchmark)
endif()
