// The layout builder: a skin layout built into a control tree, its controls
// given the window's manager (its fonts), laid out at a few sizes, painted
// (headless: the text is measured, nothing drawn) and hit-tested.
#include <memory>
#include <string>

#include "UIlib.h"
#include "fuzz_support.h"

using namespace DuiLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::MachineRoot();
  CPaintManagerUI manager;
  CDialogBuilder builder;
  std::unique_ptr<CControlUI> root(builder.CreateFromText(std::string(reinterpret_cast<const char*>(data), size),
                                                          L"fuzz.xml", nullptr, &manager));
  if (!root) return 0;
  root->SetManager(&manager, nullptr);
  const RECT sizes[] = {{0, 0, 800, 600}, {0, 0, 1, 1}, {-32767, -32767, 32767, 32767}};
  for (const RECT& rc : sizes) {
    root->SetPos(rc);
    root->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    CNullRender render;
    root->DoPaint(render);
    root->FindControlAt(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, true);
  }
  return 0;
}
