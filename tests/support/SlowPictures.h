#pragma once
// Pictures that are small to send and slow to decode, for tests and
// benchmarks of pictures decoded off the frame thread:
//
//   interlacedPng16(2047)  an interlaced PNG of 16-bit samples with alpha,
//                          2047 x 2047 pixels of one opaque colour (about
//                          40 kB): all seven passes are decoded over the
//                          whole picture before it is scaled to its box
//   manyScanJpeg(2047)     a progressive JPEG of 90 scans over 2047 x 2047
//                          pixels of one colour (about 30 kB): each scan is
//                          a pass over every block of its component
//   plainPng(w, h)         an ordinary PNG of one colour, quick to decode

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mossgate::testing {

inline std::string interlacedPng16(int side, uint16_t red = 0x3333, uint16_t green = 0x6666, uint16_t blue = 0x9999) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  // Samples are big-endian; every row is the same.
  std::vector<png_byte> row(static_cast<size_t>(side) * 8);
  for (int x = 0; x < side; ++x)
    for (int c = 0; c < 4; ++c) {
      const uint16_t v = c == 0 ? red : c == 1 ? green : c == 2 ? blue : 0xFFFF;
      row[x * 8 + c * 2] = static_cast<png_byte>(v >> 8);
      row[x * 8 + c * 2 + 1] = static_cast<png_byte>(v & 0xFF);
    }
  std::vector<png_bytep> rows(side, row.data());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Scans: the DC coefficients of all three components, then each AC
// coefficient of the luma on its own (63 scans), then the chroma's AC
// coefficients in bands of five (13 scans each): 90 in all.
inline std::string manyScanJpeg(int side) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(side);
  cinfo.image_height = static_cast<JDIMENSION>(side);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  // No chroma subsampling: every scan covers as many blocks as the luma's.
  for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  std::vector<jpeg_scan_info> scans;
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 0});
  for (int component = 1; component <= 2; ++component)
    for (int k = 1; k <= 63; k += 5) scans.push_back({1, {component, 0, 0, 0}, k, k + 4 > 63 ? 63 : k + 4, 0, 0});
  cinfo.scan_info = scans.data();
  cinfo.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(side) * 3);
  for (int x = 0; x < side; ++x) {
    row[x * 3] = 0x33;
    row[x * 3 + 1] = 0x66;
    row[x * 3 + 2] = 0x99;
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

inline std::string plainPng(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  std::string out(buffer, buffer + size);
  g_free(buffer);
  return out;
}

}  // namespace mossgate::testing
