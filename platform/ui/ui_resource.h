// Files of the skin: layouts and images, read from the skin archive
// (SetResourceZip) in the resource directory, or from that directory itself
// when no archive is named.
#pragma once

#include "ui_string.h"

#include <string>

namespace DuiLib {

enum class SkinReadResult { kOk, kNoArchive, kNoFile };

// Reads one file of the skin by its name inside the archive ("x.xml",
// "img\\y.png"; case-insensitive inside an archive).
SkinReadResult ReadSkinFile(const CDuiString& name, std::string& bytes);

// The skin archive's host path ("" when none is named).
std::string SkinArchiveHostPath();

}  // namespace DuiLib
