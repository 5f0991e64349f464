// Path text helpers of the extraction (Windows rules: "\" and "/" separate).
#pragma once

#include <string>

namespace SevenZip {
namespace intl {

// The name alone when the directory is empty; directory + name when the
// directory ends with a separator; otherwise directory + "\" + name.
std::wstring CombinePath(const std::wstring& directory, const std::wstring& name);

// The path up to and including its last separator ("\" or "/", whichever
// comes later); empty when it has none.
std::wstring GetDirectoryPart(const std::wstring& path);

// True when an item's relative path stays inside the directory it is
// unpacked into: not rooted ("\x", "/x"), no drive ("C:x"), and no ".."
// that climbs above its start.
bool IsPathInsideDestination(const std::wstring& relativePath);

// An item's relative path with the trailing dots and blanks of every name
// removed, as Windows removes them from the last name of a path it opens:
// otherwise "dir /f.txt" would make a folder "dir " that no later call
// could name. "." and ".." stay. False for a name that is nothing but dots
// and blanks ("...", ". ").
bool TrimItemPath(std::wstring* relativePath);

// An item's relative path (one that stays inside its destination) as
// Windows would resolve it below an ordinary path, for a destination that
// is taken verbatim ("\\?\C:\..."): names joined by "\" only, "." and empty
// names dropped, ".." taking back the name before it. "a/./b//../c.txt"
// gives "a\c.txt".
std::wstring ResolveItemPath(const std::wstring& relativePath);

}  // namespace intl
}  // namespace SevenZip
