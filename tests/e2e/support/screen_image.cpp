/*
 * Loads PNG screenshots with libpng's simplified API into a packed 8-bit RGB buffer. Rows are
 * three bytes per pixel with no padding. Each pixel query first clips its box to the image.
 * Screenshots come from ImageMagick's import of the root window, written as PNG24.
 */
#include "screen_image.h"

#include "run_program.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace e2e {

Rgb ParseColour(const std::string& text) {
  // A leading '#' is dropped; with eight digits the first two (alpha) are cut, so "#FF336699" and
  // "#336699" give the same colour.
  std::string hex = text.substr(text.find('#') == 0 ? 1 : 0);
  if (hex.size() == 8) hex = hex.substr(2);
  const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
  // The narrowing casts keep the low byte of each shift.
  return Rgb{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

bool ScreenImage::Load(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for PNG_FORMAT_RGB makes libpng convert whatever the file holds to three bytes per
  // pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // Stride 0 means rows packed at width * 3 bytes, as At expects; on failure the image loaded
  // before stays.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width_ = static_cast<int>(image.width);
  height_ = static_cast<int>(image.height);
  rgb_ = std::move(pixels);
  return true;
}

Rgb ScreenImage::At(int x, int y) const {
  // Pixels outside read as black, so CountDiffering against a smaller image sees black beyond its
  // edges.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{};
  const size_t at = (static_cast<size_t>(y) * width_ + x) * 3;
  return Rgb{rgb_[at], rgb_[at + 1], rgb_[at + 2]};
}

Box ScreenImage::Clip(const Box& box) const {
  return Box{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width_), std::min(box.bottom, height_)};
}

int ScreenImage::CountNear(const Box& box, Rgb colour, int tolerance) const {
  const Box b = Clip(box);
  int count = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const Rgb p = At(x, y);
      // The tolerance is per channel: with 8, (100,100,100) is near (108,92,100) but not near
      // (109,100,100).
      if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
          std::abs(p.b - colour.b) <= tolerance)
        ++count;
    }
  return count;
}

int ScreenImage::DistinctColours(const Box& box, int limit) const {
  const Box b = Clip(box);
  std::unordered_set<uint32_t> seen;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const Rgb p = At(x, y);
      seen.insert(static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.g) << 8 | p.b);
      // Stops once `limit` colours are seen, so a busy area costs at most `limit` insertions.
      if (static_cast<int>(seen.size()) >= limit) return limit;
    }
  return static_cast<int>(seen.size());
}

int ScreenImage::CountDiffering(const ScreenImage& other, const Box& box) const {
  // Clipped to this image only; `other` is read through At.
  const Box b = Clip(box);
  int count = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x)
      if (!(At(x, y) == other.At(x, y))) ++count;
  return count;
}

bool CaptureScreen(const std::string& display, const std::string& path) {
  std::string output;
  const int status =
      testsupport::RunProgram({"/usr/bin/import", "-display", display, "-window", "root", "PNG24:" + path}, &output,
                              60000, true);
  // Only status 0 counts as a saved screenshot.
  return status == 0;
}

}  // namespace e2e
