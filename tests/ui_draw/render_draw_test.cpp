// The cairo render on an image surface (what a window shows, without a
// display): image keys source, corner and dest, clipping by containers,
// the ellipsis, and text measured as it is drawn.
#include "draw_fixture.h"
#include "ui_cairo_render.h"
#include "ui_image_draw.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <map>

using namespace DuiLib;

namespace {

// A 16 x 16 test image: a 4-pixel red frame around a blue middle, and a
// green pixel in the top-left corner.
cairo_surface_t* FramedImage() {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 4, 4, 8, 8);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 0, 0, 1, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

// Draws into a 100 x 60 white canvas and reads the pixels back.
class Canvas {
 public:
  Canvas() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 60)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    image_ = FramedImage();
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cairo_surface_destroy(image_);
  }
  CCairoRender Render() {
    return CCairoRender(cr_, [this](const CDuiString& file) { return file == L"frame.png" ? image_ : nullptr; });
  }
  uint32_t At(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x] | 0xFF000000u;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  cairo_surface_t* image_;
};

const uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

TEST(CairoRenderTest, ImageKeysCutStretchAndPlace) {
  TImageDrawUI keys = ParseImageDraw(L"file='frame.png' source='0,0,8,8' corner='4,4,4,4' dest='2,3,12,13'");
  EXPECT_EQ(keys.file, L"frame.png");
  EXPECT_TRUE(keys.has_source);
  EXPECT_EQ(keys.corner.right, 4);
  EXPECT_TRUE(keys.has_dest);
  EXPECT_EQ(keys.dest.top, 3);
  EXPECT_FALSE(ParseImageDraw(L"plain.png").has_source);
  EXPECT_EQ(ParseImageDraw(L"plain.png").file, L"plain.png");

  {
    // Nine-grid: the 4-pixel frame stays 4 pixels wide on a 80 x 40 image.
    Canvas canvas;
    canvas.Render().DrawImage(RECT{10, 10, 90, 50}, CDuiString(L"file='frame.png' corner='4,4,4,4'"));
    EXPECT_EQ(canvas.At(10, 10), kGreen);  // the corner pixel, unscaled
    EXPECT_EQ(canvas.At(13, 30), kRed);
    EXPECT_EQ(canvas.At(14, 30), kBlue);
    EXPECT_EQ(canvas.At(86, 30), kRed);
    EXPECT_EQ(canvas.At(85, 30), kBlue);
    EXPECT_EQ(canvas.At(50, 46), kRed);
    EXPECT_EQ(canvas.At(9, 9), kWhite);
  }
  {
    // Without corners the same image is stretched: the frame grows.
    Canvas canvas;
    canvas.Render().DrawImage(RECT{10, 10, 90, 50}, CDuiString(L"frame.png"));
    EXPECT_EQ(canvas.At(20, 30), kRed);
    EXPECT_EQ(canvas.At(50, 30), kBlue);
  }
  {
    // Source: the middle only; dest: a part of the control.
    Canvas canvas;
    canvas.Render().DrawImage(RECT{10, 10, 90, 50}, CDuiString(L"file='frame.png' source='4,4,12,12' dest='5,5,25,25'"));
    EXPECT_EQ(canvas.At(15, 15), kBlue);
    EXPECT_EQ(canvas.At(34, 34), kBlue);
    EXPECT_EQ(canvas.At(36, 36), kWhite);
    EXPECT_EQ(canvas.At(14, 14), kWhite);
  }
  {
    // A missing image draws nothing.
    Canvas canvas;
    canvas.Render().DrawImage(RECT{0, 0, 100, 60}, CDuiString(L"gone.png"));
    EXPECT_EQ(canvas.At(50, 30), kWhite);
  }
}

TEST(CairoRenderTest, ContainersClipTheirChildren) {
  Canvas canvas;
  CHorizontalLayoutUI box;
  auto* child = new CControlUI;
  child->SetBkColor(0xFFFF0000);
  child->SetFixedWidth(80);
  box.Add(child);
  box.SetPos(RECT{10, 10, 50, 50});  // narrower than the child
  auto render = canvas.Render();
  box.DoPaint(render);
  EXPECT_EQ(canvas.At(45, 30), kRed);
  EXPECT_EQ(canvas.At(55, 30), kWhite);
  // A progress bar's fore colour ends at the value.
  CProgressUI progress;
  progress.SetAttribute(L"forecolor", L"#FF0000FF");
  progress.SetPos(RECT{0, 52, 100, 60});
  progress.SetValue(25);
  progress.DoPaint(render);
  EXPECT_EQ(canvas.At(20, 55), kBlue);
  EXPECT_EQ(canvas.At(30, 55), kWhite);
}

TEST(CairoRenderTest, TextIsMeasuredAsDrawnAndEllipsisKeepsItInside) {
  TFontInfoUI font;
  font.sFontName = L"Microsoft YaHei";
  font.iSize = 14;
  CDuiString text(L"安装目录所在磁盘空间不足");
  SIZE one = MeasureTextWithPango(text, &font, 0, UITEXT_SINGLELINE);
  EXPECT_NEAR(one.cx, 12 * 14, 12);  // CJK characters are an em wide
  SIZE cut = MeasureTextWithPango(text, &font, 100, UITEXT_SINGLELINE | UITEXT_END_ELLIPSIS);
  EXPECT_LE(cut.cx, 100);
  EXPECT_EQ(cut.cy, one.cy);
  SIZE wrapped = MeasureTextWithPango(text, &font, 100, UITEXT_WORDBREAK);
  EXPECT_LE(wrapped.cx, 100);
  EXPECT_GT(wrapped.cy, one.cy * 3 / 2);  // two lines at least

  // Drawn with the ellipsis, nothing reaches past the box.
  Canvas canvas;
  canvas.Render().DrawText(RECT{0, 0, 60, 30}, text, 0xFF000000, &font, UITEXT_SINGLELINE | UITEXT_END_ELLIPSIS);
  int ink_inside = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) ink_inside += canvas.At(x, y) != kWhite ? 1 : 0;
    for (int x = 60; x < 100; ++x) EXPECT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
  }
  EXPECT_GT(ink_inside, 50);
}

}  // namespace
