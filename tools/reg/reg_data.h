// Value data of the reg tool: type names, the text shown by "query" and the
// text "add /d" takes, both ways.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace regtool {

// "REG_SZ" ... for a type number; unknown numbers give "REG_NONE".
std::wstring TypeName(DWORD type);
// The type number of a name (without regard to case), or false.
bool TypeFromName(const std::wstring& name, DWORD* type);

// The data as "query" shows it.
std::wstring FormatData(DWORD type, const std::vector<BYTE>& data);

// Data bytes for "add": strings with their terminator; REG_MULTI_SZ items
// split at `separator` ("\0" by default); REG_DWORD and REG_QWORD in decimal
// or 0x hexadecimal; REG_BINARY as hexadecimal digits. False for bad data.
bool ParseData(DWORD type, const std::wstring& text, const std::wstring& separator, std::vector<BYTE>* data);

}  // namespace regtool
