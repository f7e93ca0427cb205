# app_bench: the application's live path end to end (simulated camera, model, view, virtual card)
# for 10 s at 1920x1080@60, next to set_plane_data alone on the same frame size.
# The snapshot hook: set_plane_data with the view's hook and none, and a request's cost next to
# memcpy and save_image alone. Over the mount stand-in and the recording stubs.
if(TARGET kvr_app_screens AND TARGET kvr_camera_sim_testenv AND TARGET kvr_sim_input AND TARGET kvr_sim_usb)
  add_executable(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp)
  target_link_libraries(app_bench PRIVATE kvr_app_program kvr_app_screens kvr_virtual_drm kvr_sim_input kvr_sim_usb
                                          kvr::camera_sim_testenv benchmark::benchmark)
  target_compile_definitions(app_bench PRIVATE KVR_DATA_DIR="${KVR_DATA_DIR}"
                                               KVR_STUB_DIR="${PROJECT_SOURCE_DIR}/tests/stubs/bin")
  add_dependencies(app_bench kvr_data)
endif()
