# The image file half of the D3DX stand-in: recognising and decoding BMP,
# DIB, TGA, PPM, DDS, JPEG and PNG files.
vistal3_portable_sources(
  platform/image/image_common.cpp
  platform/image/image_detection.cpp
  platform/image/bmp_decoder.cpp
  platform/image/tga_decoder.cpp
  platform/image/ppm_decoder.cpp
  platform/image/dds_decoder.cpp
  platform/image/dxt_block.cpp
  platform/image/jpeg_decoder.cpp
  platform/image/png_decoder.cpp
)
vistal3_test_support(tools/image_fixtures.cpp)
vistal3_portable_test(image_decoder_tests tests/native/image_decoder_tests.cpp)
vistal3_thread_test(image_decoder_thread_tests tests/native/image_decoder_thread_tests.cpp)
foreach(form bmp tga ppm dds jpeg png image_info)
  vistal3_fuzz_target(${form})
endforeach()
vistal3_benchmark(image_decode_bench tests/bench/image_decode_bench.cpp)
vistal3_native_tool(write_image_fixtures tools/write_image_fixtures.cpp)
