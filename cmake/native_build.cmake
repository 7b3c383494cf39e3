# The portable core, built with the host compiler under AddressSanitizer and
# UndefinedBehaviorSanitizer, with its tests and fuzz targets.
option(VISTAL3_LIBFUZZER "build fuzz targets with libFuzzer (needs clang)" OFF)

set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_compile_options(${sanitizers})
add_link_options(${sanitizers})

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

add_library(vistal3_portable STATIC ${portable_module_sources})
add_library(engine_core STATIC ${portable_engine_sources})

include(GoogleTest)
function(add_native_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vistal3_portable engine_core GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} TEST_PREFIX native. DISCOVERY_TIMEOUT 60)
endfunction()

add_native_test(portable_shell_tests
  tests/native/settings_tests.cpp
  tests/native/host_file_reading_tests.cpp
  tests/native/frame_clock_tests.cpp
  tests/native/start_up_message_tests.cpp
  tests/native/d3dx_buffer_tests.cpp
)
add_native_test(engine_core_tests
  tests/native/ini_document_tests.cpp
  tests/native/packed_file_tests.cpp
  tests/native/host_path_tests.cpp
  tests/support/temp_folder.cpp
)

# Each parser has a fuzz target. Without libFuzzer the same target is linked
# with a replay driver that runs its seeds and deterministic mutations of
# them, so every test run fuzzes a little.
function(add_fuzz_target name)
  add_executable(${name}_fuzz tests/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE vistal3_portable engine_core)
  if(VISTAL3_LIBFUZZER)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name}_fuzz PRIVATE tests/fuzz/replay_main.cpp)
    add_test(NAME fuzz.${name} COMMAND ${name}_fuzz)
  endif()
endfunction()

add_fuzz_target(ini_document)
add_fuzz_target(packed_file)
