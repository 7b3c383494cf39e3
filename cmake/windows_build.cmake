enable_language(ASM)

# The product: vistal3.dll for 32-bit Windows, its reference host, and the
# tests that run under Wine.

# Everything links the C++ run-time statically, so the module imports system
# DLLs only.
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(deps_prefix ${CMAKE_BINARY_DIR}/../deps/i686-w64-mingw32 CACHE PATH "target builds of libjpeg and libpng")

add_library(vistal3_module STATIC
  ${portable_module_sources}
  device/device_layer.cpp
  platform/win32_seams.cpp
  shell/frame_clock.cpp
  shell/host_file_binding.cpp
  shell/shell_object.cpp
)

add_library(vistal3 SHARED shell/dll_main.cpp shell/vistal3.def)
target_link_libraries(vistal3 PRIVATE vistal3_module)
set_target_properties(vistal3 PROPERTIES PREFIX "")

add_library(engine_core STATIC ${portable_engine_sources})

add_library(engine SHARED host/engine/engine_exports.cpp host/engine/engine.def)
target_link_libraries(engine PRIVATE engine_core)
set_target_properties(engine PROPERTIES PREFIX "")

add_executable(demo_host WIN32 host/demo/demo_host.cpp)
target_link_options(demo_host PRIVATE -mconsole)

include(cmake/windows_tests.cmake)
