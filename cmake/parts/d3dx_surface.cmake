# Loading image files into surfaces of every texture format (the D3DX
# stand-in's D3DXLoadSurfaceFromFileInMemory).
vistal3_portable_sources(
  platform/d3dx_surface.cpp
  platform/image/surface_dxt.cpp
  platform/image/surface_formats.cpp
  platform/image/surface_resampling.cpp
)
vistal3_windows_sources(
  platform/d3dx_surface_win32.cpp
)

# stb_dxt.h is header-only and target-neutral; the cross build does not see
# /usr/include, so the encoder's one source file gets the stb folder alone.
find_path(stb_dxt_folder stb_dxt.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set_source_files_properties(platform/image/surface_dxt.cpp PROPERTIES INCLUDE_DIRECTORIES ${stb_dxt_folder})

vistal3_portable_test(surface_loading_tests
  tests/native/surface_loading_tests.cpp
)
vistal3_portable_test(dxt_block_tests
  tests/native/dxt_block_tests.cpp
)
vistal3_thread_test(surface_loading_thread_tests
  tests/native/surface_loading_thread_tests.cpp
)
vistal3_benchmark(dxt_encode_bench
  tests/bench/dxt_encode_bench.cpp
)
