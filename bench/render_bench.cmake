# Software drawing into the 800x800 overlay next to pixman's fill and OVER composite, a menu window's pass, a long label.
pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
if(TARGET kvr_gui AND TARGET kvr_virtual_drm AND TARGET kvr_sim_input AND PIXMAN_FOUND)
  add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  target_link_libraries(render_bench PRIVATE kvr_gui kvr_virtual_drm kvr_sim_input PkgConfig::PIXMAN benchmark::benchmark)
  target_compile_definitions(render_bench PRIVATE KVR_DATA_DIR="${KVR_DATA_DIR}")
  add_dependencies(render_bench kvr_data)
endif()
