// The window framework: include this to use its classes (namespace DuiLib).
// What the layer adds for itself and its tests (driving windows with
// clicks, the folder chooser behind SHBrowseForFolderW and its list, the
// drawing backend) has headers of its own, not included here.
#pragma once

#include "ui_builder.h"
#include "ui_container.h"
#include "ui_control.h"
#include "ui_controls.h"
#include "ui_delegate.h"
#include "ui_manager.h"
#include "ui_notify.h"
#include "ui_richedit.h"
#include "ui_scroll_text.h"
#include "ui_shadow.h"
#include "ui_string.h"
#include "ui_window.h"
#include "ui_window_impl.h"

#include <richedit.h>
