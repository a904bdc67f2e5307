#include "Png.h"

#include "Interrupt.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng reports through these instead of printing: its reason goes into the program's one-line
// message, and its warnings (the picture is still read) are not shown at all.
struct PngReason {
  char text[128] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* reason = static_cast<PngReason*>(png_get_error_ptr(png));
  std::snprintf(reason->text, sizeof reason->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool LoadPng(const std::string& path, CKQBuffer& out, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  PngReason reason;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = std::string("damaged PNG data (") + reason.text + ")";
    return false;
  }
  png_init_io(png, file.get());
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  if (depth != 8 || (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGBA)) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "not an 8-bit RGB or RGBA PNG";
    return false;
  }
  if (width > 8192 || height > 8192) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "larger than 8192 x 8192 pixels";
    return false;
  }
  // Memory order of a pixel is blue, green, red, alpha.
  png_set_bgr(png);
  if (colour == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);  // png_read_image then puts the passes of an interlaced file together
  png_read_update_info(png, info);
  pixels.resize(static_cast<size_t>(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  out.Create(static_cast<LONG>(width), static_cast<LONG>(height), BUFFER_FLAG_MMX);
  std::memcpy(out.m_pBits, pixels.data(), pixels.size());
  return true;
}

bool SavePng(const std::string& path, const KQBuffer& image, std::string& error) {
  const std::string partial = path + ".partial";
  FilePtr file(std::fopen(partial.c_str(), "wb"));
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  const WrittenFile written(partial);
  PngReason reason;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(static_cast<size_t>(image.m_nHeight));
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    file.reset();
    std::remove(partial.c_str());
    error = "cannot write PNG data";
    if (*reason.text) error = error + " (" + reason.text + ")";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.m_nWidth), static_cast<png_uint_32>(image.m_nHeight), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < image.m_nHeight; ++y)
    rows[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(image.m_pBits + static_cast<size_t>(y) * image.m_nPitch);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
  const bool closed = std::fclose(file.release()) == 0;  // a failed close may lose the data too
  if (!flushed || !closed) {
    error = std::strerror(errno);
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}
