// Screenshots of the test's X display, kept as PNG files, and the pixel
// reads the tests make on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A rectangle in screen pixels: left and top inside, right and bottom not.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// "#RRGGBB" or "#AARRGGBB" (the skins' notation; the alpha is dropped).
Rgb ParseColour(const std::string& text);

class ScreenImage {
 public:
  // Reads a PNG file (8-bit RGB or RGBA). False when it cannot.
  bool Load(const std::string& path);
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const;

  // Pixels of the box (clipped to the image) within `tolerance` of colour
  // in every channel.
  int CountNear(const Box& box, Rgb colour, int tolerance) const;
  // Different colours in the box (clipped), counted up to `limit`.
  int DistinctColours(const Box& box, int limit = 4096) const;
  // Pixels of the box that differ from the same pixel of `other`.
  int CountDiffering(const ScreenImage& other, const Box& box) const;

 private:
  Box Clip(const Box& box) const;
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> rgb_;
};

// Saves the whole screen of `display` (":N") as a PNG file at path.
bool CaptureScreen(const std::string& display, const std::string& path);

}  // namespace e2e
