// Unpacks a whole archive into a directory through the loaded library.
#pragma once

#include <string>

#include "CompressionFormat.h"
#include "ISevenZipExtractProgressCallBack.h"
#include "SevenZipLoader.h"

namespace SevenZip {

class SevenZipExtractor {
 public:
  // The loader must stay loaded for the extractor's life.
  SevenZipExtractor(SevenZipLoader& loader, const std::wstring& archivePath, CompressionFormat format);
  virtual ~SevenZipExtractor();

  // Unpacks every item under the directory; progress may be null. Throws
  // SevenZipException when the archive cannot be opened or read, when an
  // item would land outside the directory, or when an item comes out damaged
  // (the message names it). When it returns or throws, nothing made through
  // the library is still held.
  virtual void ExtractArchive(const std::wstring& destDirectory, ISevenZipExtractProgressCallBack* callback);

 private:
  SevenZipLoader& m_loader;
  std::wstring m_archivePath;
  CompressionFormat m_format;
};

// The text of an item's operation result, such as "CRC error".
std::wstring OperationResultText(Int32 result);

}  // namespace SevenZip
