# Test executables run under Wine through the emulator wrapper; each groups
# many cases and is one ctest test.
set(wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(wine_arch win64)
  set(wine_loader /usr/lib/wine/wine64)
  set(wine_server /usr/lib/wine/wineserver64)
else()
  set(wine_arch win32)
  set(wine_loader /usr/lib/wine/wine)
  set(wine_server /usr/lib/wine/wineserver32)
endif()
set(wine_env ${CMAKE_BINARY_DIR}/wine_env.sh)
configure_file(${PROJECT_SOURCE_DIR}/scripts/wine_env.sh.in ${wine_env} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/scripts/wine_exec.sh.in ${CMAKE_BINARY_DIR}/wine_exec.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_exec.sh)

set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# A host library with one function missing, for the start-up failure path.
add_library(engine_two_exports SHARED host/engine/engine_exports.cpp host/engine/engine_two_exports.def)
target_link_libraries(engine_two_exports PRIVATE engine_core)
set_target_properties(engine_two_exports PROPERTIES PREFIX "")

add_library(test_support STATIC tests/support/temp_folder.cpp ${test_support_sources})
target_link_libraries(test_support PUBLIC vistal3_module engine_core)

function(add_wine_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} test_support gtest_main)
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  add_test(NAME win.${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # A message box that slipped past its seam would wait forever.
  set_tests_properties(win.${name} PROPERTIES TIMEOUT 300)
endfunction()

# The portable tests run here too, compiled for the target.
foreach(name ${portable_tests})
  get_property(sources GLOBAL PROPERTY vistal3_portable_test_${name})
  add_wine_test(${name} SOURCES ${sources})
endforeach()

# Tests that need Windows: each fragment lists them in vistal3_wine_tests.
get_property(wine_tests GLOBAL PROPERTY vistal3_wine_tests)
foreach(name ${wine_tests})
  get_property(sources GLOBAL PROPERTY vistal3_wine_test_${name})
  add_wine_test(${name} SOURCES ${sources})
endforeach()

# The host calls slots through its own calling convention, checked in assembly.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(slot_call_source tests/win/slot_call_x86_64.S)
else()
  set(slot_call_source tests/win/slot_call_i686.S)
endif()
add_wine_test(shell_slot_tests
  SOURCES tests/win/shell_slot_tests.cpp tests/win/slot_call.cpp ${slot_call_source} tests/win/test_window.cpp
  DEPENDS vistal3 engine)
add_wine_test(shell_start_up_tests
  SOURCES tests/win/shell_start_up_tests.cpp tests/win/seam_guard.cpp tests/win/test_window.cpp
  DEPENDS engine engine_two_exports)
add_wine_test(engine_tests
  SOURCES tests/win/engine_tests.cpp
  DEPENDS engine)

# A host process that the module ends itself when the driver fails at present;
# the test starts it and reads its exit code and what its message seam saw.
add_executable(driver_failure_child
  tests/win/driver_failure_child.cpp tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(driver_failure_child PRIVATE test_support)
add_dependencies(driver_failure_child engine)
add_wine_test(driver_failure_tests
  SOURCES tests/win/driver_failure_tests.cpp
  DEPENDS driver_failure_child engine)

find_program(mingw_objdump NAMES ${mingw_triple}-objdump REQUIRED)
foreach(library vistal3 engine)
  add_test(NAME imports.${library}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_imports.sh ${mingw_objdump} $<TARGET_FILE:${library}>)
  add_test(NAME debug_link.${library}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check_debug_link.sh ${mingw_objdump} $<TARGET_FILE:${library}>)
endforeach()

# The media soak under Wine: run by hand, it reports rather than asserts.
add_executable(media_soak_wine tests/bench/media_soak_wine.cpp tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(media_soak_wine PRIVATE test_support psapi)
add_dependencies(media_soak_wine engine)

# The frame benchmark under Wine: run by hand, it prints its tables. It
# starts copies of itself for the frame rates, one client to a process.
add_executable(frame_bench_wine
  tests/bench/frame_bench_wine.cpp tests/bench/frame_bench_frame_rate.cpp tests/bench/frame_bench_workloads.cpp
  tests/bench/frame_bench_text.cpp
  tests/bench/ideal_d3d9_client.cpp tests/bench/ideal_d3d9_client_effects.cpp tests/win/direct3d_double.cpp
  tests/win/test_window.cpp)
target_link_libraries(frame_bench_wine PRIVATE test_support)
add_dependencies(frame_bench_wine engine)

# Glyph-cache misses under Wine: run by hand, it prints its table.
add_executable(glyph_cache_bench_wine tests/bench/glyph_cache_bench_wine.cpp tests/win/direct3d_double.cpp
  tests/win/test_window.cpp)
target_link_libraries(glyph_cache_bench_wine PRIVATE test_support)
add_dependencies(glyph_cache_bench_wine engine)

# The drawable-sprite benchmark under Wine: run by hand, it prints its table.
add_executable(drawable_sprite_bench_wine
  tests/bench/drawable_sprite_bench_wine.cpp tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(drawable_sprite_bench_wine PRIVATE test_support)
add_dependencies(drawable_sprite_bench_wine engine)

# The model-drawing benchmark under Wine: run by hand, it prints its table.
add_executable(object_technique_bench_wine
  tests/bench/object_technique_bench_wine.cpp tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(object_technique_bench_wine PRIVATE test_support)
add_dependencies(object_technique_bench_wine engine)

# The placed-object and trail benchmark under Wine: run by hand, it prints
# its table.
add_executable(placed_object_bench_wine
  tests/bench/placed_object_bench_wine.cpp tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(placed_object_bench_wine PRIVATE test_support)
add_dependencies(placed_object_bench_wine engine)

# The placed-effect benchmark under Wine: run by hand, it prints its table.
add_executable(effect_bench_wine
  tests/bench/effect_bench_wine.cpp tests/bench/ideal_d3d9_client.cpp tests/bench/ideal_d3d9_client_effects.cpp
  tests/win/direct3d_double.cpp tests/win/test_window.cpp)
target_link_libraries(effect_bench_wine PRIVATE test_support)
add_dependencies(effect_bench_wine engine)
