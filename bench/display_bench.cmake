# set_plane_data against the bare image-library conversion, 1080p Bayer and grey.
if(TARGET kvr_gfx AND TARGET kvr_virtual_drm)
  add_executable(display_bench ${CMAKE_CURRENT_LIST_DIR}/display_bench.cpp)
  target_link_libraries(display_bench PRIVATE kvr_gfx kvr_virtual_drm benchmark::benchmark)
endif()
