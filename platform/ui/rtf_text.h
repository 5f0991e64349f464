// Plain text of an RTF document: what a rich edit control shows of it,
// without fonts, colours or pictures. Paragraph and line breaks become
// "\n", tabs "\t"; \'hh bytes are read in the document's ANSI code page
// (\ansicpgN, 1252 when absent) and \uN gives the character itself.
#pragma once

#include <string>

namespace DuiLib {

std::wstring RtfToText(const std::string& rtf);

// Text of bytes in a Windows code page (65001 UTF-8, 936, 1252 ...);
// bytes that do not decode become U+FFFD.
std::wstring DecodeCodePage(const std::string& bytes, unsigned codePage);

}  // namespace DuiLib
