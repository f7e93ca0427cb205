# Test programs and the fixture libraries they share.
include(GoogleTest)
set(KVR_STUB_DIR ${CMAKE_SOURCE_DIR}/tests/stubs/bin)

# Under the sanitizers and in the armhf build a test's own code is glue around the product
# code, which keeps its optimisation: compiled at -O0 it builds in half the time (a third
# less cross-built). Reference checks keep the build's level, as their references carry
# the work.
function(kvr_test_code target labels)
  if((KVR_SANITIZE OR KVR_TSAN OR CMAKE_CROSSCOMPILING) AND NOT "exactness" IN_LIST labels)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kvr_add_test_library(<name> SOURCES ... [LIBS ...]): fixture code that several test programs
# share, compiled once as test code; its headers are found from its folder.
function(kvr_add_test_library name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${T_SOURCES})
  kvr_test_code(${name} "")
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kvr_testutil ${T_LIBS} GTest::gtest GTest::gmock)
endfunction()

# kvr_add_test(<name> SOURCES ... [LIBS ...] [ENV ...] [LABELS ...] [TIMEOUT <s>] [HOST_ONLY <reason>]
#              [NO_DISCOVER] [OWN_MAIN])
# One GoogleTest executable; its cases become CTest tests. Every test runs with
# the recording stubs first on PATH, so no test can reach a real system tool.
# HOST_ONLY: a program that user-mode qemu cannot host. It carries the label host_only, the
# armhf run leaves it out, and scripts/test prints it with the reason.
function(kvr_add_test name)
  cmake_parse_arguments(T "NO_DISCOVER;OWN_MAIN" "TIMEOUT;HOST_ONLY" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(T_HOST_ONLY)
    list(APPEND T_LABELS host_only)
  endif()
  # Programs that run on one thread have nothing for TSan to find: single-threaded checks
  # against references ("exactness") and the rest that start no thread ("one_thread").
  # The TSan build does not compile them at all.
  if(KVR_TSAN AND ("exactness" IN_LIST T_LABELS OR "one_thread" IN_LIST T_LABELS))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  kvr_test_code(${name} "${T_LABELS}")
  if(T_HOST_ONLY)
    set_property(GLOBAL APPEND PROPERTY KVR_HOST_ONLY "${name}: ${T_HOST_ONLY}")
  endif()
  target_link_libraries(${name} PRIVATE kvr_testutil ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0" "PATH=${KVR_STUB_DIR}:$ENV{PATH}" "KVR_STUB_DIR=${KVR_STUB_DIR}"
          "KVR_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "KVR_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  if(KVR_TSAN)
    # GLib's slice allocator hands blocks between threads under its own lock; plain
    # malloc lets TSan follow them. The shim makes GLib's locks and pools visible.
    # OpenCV, a reference only, computes on one thread: its TBB pool is uninstrumented.
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp" "G_SLICE=always-malloc"
         "OPENCV_FOR_THREADS_NUM=1")
    target_link_libraries(${name} PRIVATE kvr_tsan_glib_sync)
  endif()
  # The environment travels through the test's launcher: CTest hands it to the
  # discovery run and to every test, on the host and under qemu alike.
  set(launcher env ${env})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  # A test's own TIMEOUT outranks the run's default (ctest --timeout).
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_NO_DISCOVER)
    add_test(NAME ${name} COMMAND ${name})
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_TIMEOUT)
      set_tests_properties(${name} PROPERTIES ${timeout})
    endif()
  else()
    if(T_TIMEOUT)
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${timeout})
    else()
      gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
    # The labels go on once the cases are known: the discovery's property list would take a
    # second label for the name of a property.
    if(T_LABELS)
      set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
      file(WRITE ${labels_file}
           "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
    endif()
  endif()
endfunction()
