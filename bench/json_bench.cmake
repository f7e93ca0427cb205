# json_bench: the bounded-depth JSON reader next to the library's plain parse, on wide documents.
if(TARGET kvr_helpers_json)
  add_executable(json_bench ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp)
  target_link_libraries(json_bench PRIVATE kvr_helpers_json benchmark::benchmark)
endif()
