# The portable core, built with the host compiler under AddressSanitizer and
# UndefinedBehaviorSanitizer, with its tests and fuzz targets.
option(VISTAL3_LIBFUZZER "build fuzz targets with libFuzzer (needs clang)" OFF)
# A tree of its own builds only the threaded tests under ThreadSanitizer.
option(VISTAL3_THREAD_SANITIZER "build the threaded tests under ThreadSanitizer" OFF)
# Benchmarks are measured in a tree of their own without sanitizers:
#   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVISTAL3_SANITIZE=OFF
option(VISTAL3_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)

if(VISTAL3_THREAD_SANITIZER)
  set(sanitizers -fsanitize=thread -fno-omit-frame-pointer)
  set(portable_tests ${thread_tests})
  set(fuzz_targets "")
  set(benchmarks "")
  set(native_tools "")
elseif(VISTAL3_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
else()
  set(sanitizers "")
endif()
add_compile_options(${sanitizers})
# libFuzzer needs coverage of the code under test, not only of the target.
if(VISTAL3_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
add_link_options(${sanitizers})

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(cmake/image_libraries.cmake)

add_library(vistal3_portable STATIC ${portable_module_sources} ${native_module_sources})
target_link_libraries(vistal3_portable PUBLIC image_jpeg image_png Threads::Threads)
get_property(engine_sources GLOBAL PROPERTY vistal3_engine_sources)
add_library(engine_core STATIC ${engine_sources})

add_library(test_support STATIC tests/support/temp_folder.cpp ${test_support_sources})
target_link_libraries(test_support PUBLIC vistal3_portable engine_core)

include(GoogleTest)
foreach(name ${portable_tests})
  get_property(sources GLOBAL PROPERTY vistal3_portable_test_${name})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  gtest_discover_tests(${name} TEST_PREFIX native. DISCOVERY_TIMEOUT 60)
endforeach()

# Each parser has a fuzz target. Without libFuzzer the same target is linked
# with a replay driver that runs its seeds and deterministic mutations of
# them, so every test run fuzzes a little.
foreach(name ${fuzz_targets})
  add_executable(${name}_fuzz tests/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE test_support)
  if(VISTAL3_LIBFUZZER)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name}_fuzz PRIVATE tests/fuzz/replay_main.cpp)
    add_test(NAME fuzz.${name} COMMAND ${name}_fuzz)
  endif()
endforeach()
# The replay driver's --write-seeds mode, run and compared with the seeds of
# the PNG target. (A libFuzzer build starts from the folders it writes; the
# INI targets, ini_document and board_description, take tests/fuzz/ini.dict.)
if(NOT VISTAL3_LIBFUZZER AND png IN_LIST fuzz_targets)
  add_executable(fuzz_seed_folder_tests tests/fuzz/seed_folder_tests.cpp tests/fuzz/png_fuzz.cpp)
  target_link_libraries(fuzz_seed_folder_tests PRIVATE test_support GTest::gtest_main)
  target_compile_definitions(fuzz_seed_folder_tests PRIVATE SEEDED_PROGRAM="$<TARGET_FILE:png_fuzz>")
  add_dependencies(fuzz_seed_folder_tests png_fuzz)
  gtest_discover_tests(fuzz_seed_folder_tests TEST_PREFIX fuzz. DISCOVERY_TIMEOUT 60)
endif()

# Benchmarks are built, not run by the tests: speed is reported, not asserted.
if(benchmarks)
  find_package(benchmark REQUIRED)
endif()
foreach(name ${benchmarks})
  get_property(sources GLOBAL PROPERTY vistal3_benchmark_${name})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support benchmark::benchmark)
endforeach()

foreach(name ${native_tools})
  get_property(sources GLOBAL PROPERTY vistal3_native_tool_${name})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support)
endforeach()
