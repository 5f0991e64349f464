#include "ui_cairo_render.h"

#include "host_text.h"
#include "ui_attributes.h"
#include "ui_image_draw.h"
#include "ui_resource.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace DuiLib {

namespace {

#include "ui_font_config.inc"

void SetColor(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

// Paints the part `src` of an image into `dst`, stretched; the image's
// edge pixels are repeated rather than blended with what lies outside.
void PaintPart(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst) {
  if (Width(src) <= 0 || Height(src) <= 0 || Width(dst) <= 0 || Height(dst) <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, Width(dst), Height(dst));
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  double sx = static_cast<double>(Width(dst)) / Width(src);
  double sy = static_cast<double>(Height(dst)) / Height(src);
  cairo_scale(cr, sx, sy);
  // Only the part: a sub-surface keeps neighbouring pixels out of the
  // filter at the part's edges.
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image, src.left, src.top, Width(src), Height(src));
  cairo_set_source_surface(cr, part, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, sx == 1.0 && sy == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_surface_destroy(part);
  cairo_restore(cr);
}

// The layout's text, as the style shows it.
void SetLayoutText(PangoLayout* layout, const CDuiString& text, UINT style) {
  std::wstring wide = text.str();
  wide.erase(std::remove(wide.begin(), wide.end(), L'\r'), wide.end());
  bool single = (style & UITEXT_SINGLELINE) != 0 && (style & UITEXT_WORDBREAK) == 0;
  if (single) std::replace(wide.begin(), wide.end(), L'\n', L' ');
  std::string utf8 = win32::HostUtf8(wide);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
}

// A pango layout, without text yet, for a box `width` wide (<= 0: unbounded).
PangoLayout* NewLayout(cairo_t* cr, const TFontInfoUI* font, int width, UINT style) {
  LoadFontConfiguration();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Fixed options, so that measuring (on an image) and drawing (on a
  // window) lay text out alike.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);

  PangoFontDescription* desc = pango_font_description_new();
  std::string family = font != nullptr && !font->sFontName.IsEmpty() ? win32::HostUtf8(font->sFontName.str())
                                                                      : std::string("Microsoft YaHei");
  pango_font_description_set_family(desc, family.c_str());
  int size = ClampFontSize(font != nullptr ? font->iSize : 0);
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  if (font != nullptr && font->bBold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  if (font != nullptr && font->bItalic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (font != nullptr && font->bUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }

  if (width > 0) {
    if ((style & UITEXT_WORDBREAK) != 0) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if ((style & UITEXT_END_ELLIPSIS) != 0) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  return layout;
}

// A pango layout of the text for a box `width` wide (<= 0: unbounded).
PangoLayout* MakeLayout(cairo_t* cr, const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  PangoLayout* layout = NewLayout(cr, font, width, style);
  SetLayoutText(layout, text, style);
  return layout;
}

bool SameFont(const TFontInfoUI* a, const TFontInfoUI* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->sFontName == b->sFontName && a->iSize == b->iSize && a->bBold == b->bBold &&
         a->bUnderline == b->bUnderline && a->bItalic == b->bItalic;
}

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<std::pair<const std::string*, size_t>*>(closure);
  const std::string& bytes = *source->first;
  if (source->second + length > bytes.size()) return CAIRO_STATUS_READ_ERROR;
  memcpy(data, bytes.data() + source->second, length);
  source->second += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void LoadFontConfiguration() {
  static std::once_flag once;
  std::call_once(once, [] {
    FcInit();
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kFontConfiguration),
                                   FcTrue);
  });
}

cairo_surface_t* DecodePngImage(const std::string& bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0) return nullptr;
  // Never decode a picture past the skin's bound (the icon beside the
  // program comes here without the manager's check).
  std::uint32_t width = 0, height = 0;
  if (PngImageSize(bytes, &width, &height) && !SkinImageSizeAllowed(width, height)) return nullptr;
  std::pair<const std::string*, size_t> source(&bytes, 0);
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &source);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  return image;
}

CCairoRender::CCairoRender(cairo_t* cr, ImageSource images) : cr_(cr), images_(std::move(images)) {}

CCairoRender::~CCairoRender() {
  while (clips_ > 0) PopClip();
}

void CCairoRender::FillRect(const RECT& rc, DWORD argb) {
  if (Width(rc) <= 0 || Height(rc) <= 0) return;
  SetColor(cr_, argb);
  cairo_rectangle(cr_, rc.left, rc.top, Width(rc), Height(rc));
  cairo_fill(cr_);
}

void CCairoRender::DrawBorder(const RECT& rc, int size, DWORD argb) {
  if (size <= 0 || Width(rc) <= 0 || Height(rc) <= 0) return;
  SetColor(cr_, argb);
  // The border lies inside the rectangle.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr_, rc.left, rc.top, Width(rc), Height(rc));
  int inner_w = std::max(0, Width(rc) - 2 * size), inner_h = std::max(0, Height(rc) - 2 * size);
  cairo_rectangle(cr_, rc.left + size, rc.top + size, inner_w, inner_h);
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void CCairoRender::DrawImage(const RECT& rc, const CDuiString& image) {
  TImageDrawUI draw = ParseImageDraw(image.GetData());
  cairo_surface_t* surface = images_ ? images_(draw.file) : nullptr;
  if (surface == nullptr) return;
  RECT src = {0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
  if (draw.has_source) {
    src.left = std::max(src.left, draw.source.left);
    src.top = std::max(src.top, draw.source.top);
    src.right = std::min(src.right, draw.source.right);
    src.bottom = std::min(src.bottom, draw.source.bottom);
  }
  RECT dst = rc;
  if (draw.has_dest) {
    dst = RECT{rc.left + draw.dest.left, rc.top + draw.dest.top, rc.left + draw.dest.right, rc.top + draw.dest.bottom};
    dst.right = std::min(dst.right, rc.right);
    dst.bottom = std::min(dst.bottom, rc.bottom);
  }
  const RECT& c = draw.corner;
  bool nine = (c.left | c.top | c.right | c.bottom) != 0 && c.left + c.right <= Width(src) &&
              c.top + c.bottom <= Height(src) && c.left + c.right <= Width(dst) && c.top + c.bottom <= Height(dst);
  if (!nine) {
    PaintPart(cr_, surface, src, dst);
    return;
  }
  // Nine parts: corners as they are, edges stretched along, the middle both ways.
  const LONG sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  const LONG sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  const LONG dx[4] = {dst.left, dst.left + c.left, dst.right - c.right, dst.right};
  const LONG dy[4] = {dst.top, dst.top + c.top, dst.bottom - c.bottom, dst.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      PaintPart(cr_, surface, RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
}

void CCairoRender::DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfoUI* font,
                            UINT style) {
  if (text.IsEmpty() || Width(rc) <= 0 || Height(rc) <= 0) return;
  PangoLayout* layout = MakeLayout(cr_, text, font, Width(rc), style);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = rc.left, y = rc.top;
  if (style & UITEXT_CENTER) x = rc.left + (Width(rc) - w) / 2.0;
  else if (style & UITEXT_RIGHT) x = rc.right - w;
  if ((style & UITEXT_WORDBREAK) != 0) {
    // Wrapped lines align inside the box.
    pango_layout_set_alignment(layout, (style & UITEXT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (style & UITEXT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT);
    x = rc.left;
  }
  if (style & UITEXT_VCENTER) y = rc.top + (Height(rc) - h) / 2.0;
  else if (style & UITEXT_BOTTOM) y = rc.bottom - h;
  cairo_save(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, Width(rc), Height(rc));
  cairo_clip(cr_);
  SetColor(cr_, argb);
  cairo_move_to(cr_, static_cast<int>(x), static_cast<int>(y));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

void CCairoRender::PushClip(const RECT& rc) {
  cairo_save(cr_);
  cairo_rectangle(cr_, rc.left, rc.top, std::max(0, Width(rc)), std::max(0, Height(rc)));
  cairo_clip(cr_);
  ++clips_;
}

void CCairoRender::PopClip() {
  if (clips_ == 0) return;
  --clips_;
  cairo_restore(cr_);
}

SIZE CCairoRender::MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  PangoLayout* layout = MakeLayout(cr_, text, font, width, style);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return SIZE{w, h};
}

SIZE MeasureTextWithPango(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  // One scratch surface per thread, and the layout of the last font, width
  // and style kept: a long text is measured a paragraph at a time.
  struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = nullptr;
    bool hasFont = false;
    TFontInfoUI font;
    int width = 0;
    UINT style = 0;
    ~Scratch() {
      if (layout != nullptr) g_object_unref(layout);
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  thread_local Scratch scratch;
  if (scratch.layout == nullptr || !SameFont(scratch.hasFont ? &scratch.font : nullptr, font) ||
      scratch.width != width || scratch.style != style) {
    if (scratch.layout != nullptr) g_object_unref(scratch.layout);
    scratch.layout = NewLayout(scratch.cr, font, width, style);
    scratch.hasFont = font != nullptr;
    scratch.font = font != nullptr ? *font : TFontInfoUI();
    scratch.width = width;
    scratch.style = style;
  }
  SetLayoutText(scratch.layout, text, style);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(scratch.layout, &w, &h);
  return SIZE{w, h};
}

}  // namespace DuiLib
