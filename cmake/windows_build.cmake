# The product: vistal3.dll for 32-bit Windows, its reference host, and the
# tests that run under Wine. The same sources also build for 64-bit Windows,
# as a test build for machines that cannot run 32-bit code.
enable_language(ASM)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(mingw_triple x86_64-w64-mingw32)
else()
  set(mingw_triple i686-w64-mingw32)
endif()

# Everything links the C++ run-time statically, so the module imports system
# DLLs only.
add_link_options(-static -static-libgcc -static-libstdc++)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

include(cmake/image_libraries.cmake)

add_library(vistal3_module STATIC ${portable_module_sources} ${windows_module_sources})
get_property(windows_libraries GLOBAL PROPERTY vistal3_windows_libraries)
target_link_libraries(vistal3_module PUBLIC image_jpeg image_png ${windows_libraries})

add_library(vistal3 SHARED shell/dll_main.cpp shell/vistal3.def)
target_link_libraries(vistal3 PRIVATE vistal3_module)
set_target_properties(vistal3 PROPERTIES PREFIX "")

get_property(engine_sources GLOBAL PROPERTY vistal3_engine_sources)
add_library(engine_core STATIC ${engine_sources})

add_library(engine SHARED host/engine/engine_exports.cpp host/engine/engine.def)
target_link_libraries(engine PRIVATE engine_core)
set_target_properties(engine PROPERTIES PREFIX "")

# The product DLLs ship without their debug information: the debug sections
# and the symbol table move to a file beside each (vistal3.dll.debug), named
# with its checksum in the DLL's debug link so that a debugger finds it. The
# tests and the demo load the stripped DLLs.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "no objcopy for ${mingw_triple}: the product DLLs cannot be stripped")
endif()
foreach(library vistal3 engine)
  add_custom_command(TARGET ${library} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${library}> $<TARGET_FILE:${library}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-unneeded $<TARGET_FILE:${library}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${library}>.debug $<TARGET_FILE:${library}>
    VERBATIM)
endforeach()

# The demo writes its own picture, font, mesh, material, board and effect
# files with the fixture generators (the mesh generator's matrices need the
# maths of platform/d3dx_math.cpp).
add_executable(demo_host WIN32 host/demo/demo_host.cpp host/demo/demo_objects.cpp host/demo/demo_pictures.cpp
  tools/bitmap_font_fixtures.cpp tools/pixel_font.cpp tools/image_fixtures.cpp tools/sprite_fixtures.cpp
  tools/mesh_fixtures.cpp tools/material_fixtures.cpp tools/board_fixtures.cpp tools/effect_fixtures.cpp
  platform/d3dx_math.cpp)
target_link_libraries(demo_host PRIVATE engine_core image_png image_jpeg)
target_link_options(demo_host PRIVATE -mconsole)

include(cmake/windows_tests.cmake)
