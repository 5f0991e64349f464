// Where a layout's named controls lie, read from the skin the program
// really uses, through build/bin/layoutpos (the window framework's own
// layout, run headless), so that the tests click where the controls are.
#pragma once

#include "screen_image.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace e2e {

class LayoutPositions {
 public:
  // Lays out `layout` of the skin archive at `skinZip` (a host path). With
  // width and height, at that client size; `settings` are attributes the
  // window gives controls at run time ("VerticalLayoutCustom.visible=true").
  // Check Loaded().
  LayoutPositions(const std::string& skinZip, const std::string& layout, int width = 0, int height = 0,
                  const std::vector<std::string>& settings = {});

  // The framework's own folder chooser (layoutpos --folder-dialog).
  static LayoutPositions FolderDialog();

  bool Loaded() const { return loaded_; }
  const std::string& Error() const { return error_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  bool Has(const std::string& name) const;
  // The control's rectangle in client coordinates (empty when unknown).
  Box Rect(const std::string& name) const;
  int CentreX(const std::string& name) const;
  int CentreY(const std::string& name) const;
  // Shown with all its parents.
  bool Visible(const std::string& name) const;
  // The middle of row `index` of a text list (its rows are made at run
  // time, one row height each, inside the list's inset).
  int RowCentreY(const std::string& list, int index) const;

 private:
  explicit LayoutPositions(const std::vector<std::string>& toolArgs);
  void Run(const std::vector<std::string>& toolArgs);

  bool loaded_ = false;
  std::string error_;
  int width_ = 0;
  int height_ = 0;
  Json::Value controls_;
};

// The same rectangle moved by the window's place on the screen.
Box OnScreen(const Box& client, const Box& windowFrame);

}  // namespace e2e
