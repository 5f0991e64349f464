// The skin archive: any bytes as skin\skin.zip, from which a layout is built
// and an image read, as the windows do. Nothing may be read past the skin's
// bound, whatever sizes the archive states.
#include <memory>
#include <string>

#include "UIlib.h"
#include "fuzz_support.h"
#include "ui_resource.h"

using namespace DuiLib;

namespace {

// The Windows path of a host path (drive Z: is the host's /).
std::wstring WindowsPathOf(const std::string& host) {
  std::wstring path = L"Z:";
  for (char c : host) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzsupport::MachineRoot();
  fuzzsupport::WriteHostFile(root + "/skin/skin.zip", data, size);
  CPaintManagerUI::SetResourcePath(WindowsPathOf(root + "/skin").c_str());
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  CPaintManagerUI manager;
  CDialogBuilder builder;
  std::unique_ptr<CControlUI> layout(builder.Create(L"MxMessageWnd.xml", nullptr, nullptr, &manager));
  for (const wchar_t* name : {L"btn_normal.png", L"update_banner.png"}) {
    const std::string* image = manager.GetImageData(name);
    if (image != nullptr && image->size() > kMaxSkinFileBytes) fuzzsupport::Fail("an image past the skin's bound");
    std::uint32_t width = 0, height = 0;
    if (image != nullptr && PngImageSize(*image, &width, &height) && !SkinImageSizeAllowed(width, height))
      fuzzsupport::Fail("an image past the pixel bound was kept");
  }
  return 0;
}
