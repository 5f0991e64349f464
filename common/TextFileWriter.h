// Writing a whole text file in one go, with Windows line ends.
#pragma once

#include <string>

// Creates or empties the file at `path` and writes `text` into it, every
// line feed written as carriage return and line feed (a CR LF pair already
// in the text stays one pair). No byte-order mark is added. False when the
// file cannot be opened (a missing directory, an empty path) or a write
// fails; no directory is created.
bool WriteCrLfTextFile(const std::wstring& path, const std::string& text);

// The same text, written so that the file at `path` is at every moment
// either the old one or the whole new one: the text goes to
// "<path>.tmp" in the same folder (both named the extended-length way when
// that name passes MAX_PATH), is flushed to the disk, and then replaces
// `path` in one step. A read-only file there (or a read-only leftover
// temporary file) loses the attribute first. False when any of this fails;
// the old file then stays and the temporary file is removed.
bool ReplaceCrLfTextFile(const std::wstring& path, const std::string& text);
