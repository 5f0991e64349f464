#include "ui_render.h"

#include "ui_manager.h"

namespace DuiLib {

void CHeadlessBackend::PaintWindow(CPaintManagerUI* manager, const RECT&) {
  CNullRender render;
  manager->Paint(render);
}

}  // namespace DuiLib
