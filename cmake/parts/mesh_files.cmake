# Meshes: the mesh file format and its skeleton (portable), the mesh media
# (portable but for its device step).
vistal3_portable_sources(
  model/mesh_file.cpp
  model/mesh_media.cpp
)
vistal3_windows_sources(model/mesh_device_objects.cpp)
vistal3_native_sources(model/mesh_device_objects_portable.cpp)
vistal3_test_support(tools/mesh_fixtures.cpp)
vistal3_portable_test(mesh_file_tests tests/native/mesh_file_tests.cpp)
vistal3_portable_test(mesh_media_tests tests/native/mesh_media_tests.cpp)
vistal3_fuzz_target(mesh_file)
vistal3_benchmark(mesh_parse_bench tests/bench/mesh_parse_bench.cpp)
vistal3_native_tool(write_mesh_fixtures tools/write_mesh_fixtures.cpp)
