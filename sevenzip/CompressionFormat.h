// The archive formats the library's handlers read.
#pragma once

namespace SevenZip {

// Any value outside 2..10 selects 7z; the callers pass 1.
enum CompressionFormat {
  FormatUnknown = 0,
  FormatSevenZip = 1,
  FormatZip = 2,
  FormatGZip = 3,
  FormatBZip2 = 4,
  FormatRar = 5,
  FormatTar = 6,
  FormatIso = 7,
  FormatCab = 8,
  FormatLzma = 9,
  FormatLzma86 = 10
};

}  // namespace SevenZip
