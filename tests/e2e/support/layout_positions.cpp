/*
 * Runs the layoutpos tool once with the skin, layout, optional size and settings, then parses its
 * JSON output. It keeps the size and the "controls" object, and every later query reads only that
 * stored object. A failed run or output that is not JSON leaves loaded_ false and error_ set, and
 * the queries then see no controls.
 */
#include "layout_positions.h"

#include "json_text.h"
#include "run_program.h"

#include <sys/wait.h>


namespace e2e {

LayoutPositions::LayoutPositions(const std::string& skinZip, const std::string& layout, int width, int height,
                                 const std::vector<std::string>& settings) {
  std::vector<std::string> args{skinZip, layout};
  // Size is passed only when both are positive, as "--size 740,460" for the collapsed main page.
  if (width > 0 && height > 0) {
    args.push_back("--size");
    args.push_back(std::to_string(width) + "," + std::to_string(height));
  }
  // Each setting goes as its own "--set" pair, in the order given.
  for (const std::string& setting : settings) {
    args.push_back("--set");
    args.push_back(setting);
  }
  Run(args);
}

LayoutPositions::LayoutPositions(const std::vector<std::string>& toolArgs) { Run(toolArgs); }

LayoutPositions LayoutPositions::FolderDialog() { return LayoutPositions(std::vector<std::string>{"--folder-dialog"}); }

void LayoutPositions::Run(const std::vector<std::string>& toolArgs) {
  std::vector<std::string> args{std::string(RAVLO_BUILD_DIR) + "/bin/layoutpos"};
  args.insert(args.end(), toolArgs.begin(), toolArgs.end());
  std::string output;
  const int status = testsupport::RunProgram(args, &output, 60000, true);
  // A -1 from RunProgram, an abnormal end or a nonzero exit all count as failure, and the tool's
  // output becomes the message.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "layoutpos failed: " + output;
    return;
  }
  Json::Value root;
  std::string errors;
  if (!ParseJson(output, &root, &errors) || !root.isObject()) {
    error_ = "layoutpos said no JSON: " + output;
    return;
  }
  // "size" is read as a two-element array, width then height.
  width_ = root["size"][0].asInt();
  height_ = root["size"][1].asInt();
  controls_ = root["controls"];
  loaded_ = true;
}

bool LayoutPositions::Has(const std::string& name) const { return controls_.isMember(name); }

Box LayoutPositions::Rect(const std::string& name) const {
  // An unknown name gives an all-zero box, so its centres come out as 0,0.
  if (!Has(name)) return Box{};
  const Json::Value& rect = controls_[name]["rect"];
  return Box{rect[0].asInt(), rect[1].asInt(), rect[2].asInt(), rect[3].asInt()};
}

int LayoutPositions::CentreX(const std::string& name) const {
  const Box box = Rect(name);
  // Integer division rounds down: left 100 and right 151 give 125.
  return (box.left + box.right) / 2;
}

int LayoutPositions::CentreY(const std::string& name) const {
  const Box box = Rect(name);
  return (box.top + box.bottom) / 2;
}

bool LayoutPositions::Visible(const std::string& name) const { return Has(name) && controls_[name]["visible"].asBool(); }

int LayoutPositions::RowCentreY(const std::string& list, int index) const {
  const Json::Value& entry = controls_[list];
  const int rowHeight = entry["rowHeight"].asInt();
  // Rows start below the list's top inset: with top 200, inset top 4, rowHeight 20 and index 2,
  // the result is 200 + 4 + 40 + 10 = 254.
  return Rect(list).top + entry["inset"][1].asInt() + index * rowHeight + rowHeight / 2;
}

// Adds the frame's left and top to both corners, so client (10,20)-(50,40) in a frame at (100,200)
// becomes (110,220)-(150,240).
Box OnScreen(const Box& client, const Box& windowFrame) {
  return Box{client.left + windowFrame.left, client.top + windowFrame.top, client.right + windowFrame.left,
             client.bottom + windowFrame.top};
}

}  // namespace e2e
