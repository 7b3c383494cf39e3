# Meshes: the mesh file format and its skeleton (portable), the mesh media.
vistal3_portable_sources(model/mesh_file.cpp)
vistal3_test_support(tools/mesh_fixtures.cpp)
vistal3_portable_test(mesh_file_tests tests/native/mesh_file_tests.cpp)
vistal3_fuzz_target(mesh_file)
