#include "SevenZipExtractor.h"

#include "ArchiveExtractCallback.h"
#include "ArchiveOpenCallback.h"
#include "ComRef.h"
#include "FileStreams.h"
#include "InStreamWrapper.h"
#include "SevenZipException.h"

namespace SevenZip {

using intl::ComRef;

SevenZipExtractor::SevenZipExtractor(SevenZipLoader& loader, const std::wstring& archivePath,
                                     CompressionFormat format)
    : m_loader(loader), m_archivePath(archivePath), m_format(format) {}

SevenZipExtractor::~SevenZipExtractor() = default;

void SevenZipExtractor::ExtractArchive(const std::wstring& destDirectory, ISevenZipExtractProgressCallBack* callback) {
  // Declared in creation order, so they go in the reverse one: extract
  // callback, open callback, stream wrapper, reader, file stream.
  ComRef<IStream> fileStream;
  fileStream.Attach(intl::OpenFileStream(m_archivePath));
  if (!fileStream) throw SevenZipException(FormatWideString(L"Could not open archive \"%s\"", m_archivePath.c_str()));

  ComRef<IInArchive> archive;
  archive.Attach(m_loader.CreateArchiveReader(m_format));

  ComRef<intl::InStreamWrapper> inFile(new intl::InStreamWrapper(fileStream.Get()));
  ComRef<intl::ArchiveOpenCallback> openCallback(new intl::ArchiveOpenCallback());

  HRESULT hr = archive->Open(inFile.Get(), nullptr, openCallback.Get());
  if (hr != S_OK) throw SevenZipException(HResultMessage(L"Open archive", hr));

  ComRef<intl::ArchiveExtractCallback> extractCallback(
      new intl::ArchiveExtractCallback(archive.Get(), destDirectory, callback));

  hr = archive->Extract(nullptr, 0xFFFFFFFFu, 0, extractCallback.Get());
  if (hr != S_OK) {
    // An item given no stream stops the library; the message names it.
    std::wstring refusedPath;
    if (extractCallback->FirstRefusedItem(&refusedPath)) {
      const std::wstring operation = FormatWideString(L"Extract archive: item \"%s\"", refusedPath.c_str());
      throw SevenZipException(HResultMessage(operation, hr));
    }
    throw SevenZipException(HResultMessage(L"Extract archive", hr));
  }

  // The library reports damaged data per item and still returns S_OK.
  std::wstring failedPath;
  Int32 failedResult = 0;
  unsigned failedCount = 0;
  if (extractCallback->FirstFailedItem(&failedPath, &failedResult, &failedCount)) {
    std::wstring message = FormatWideString(L"Extract archive: item \"%s\": %s (operation result %d)",
                                            failedPath.c_str(), OperationResultText(failedResult).c_str(),
                                            static_cast<int>(failedResult));
    if (failedCount > 1) message += FormatWideString(L"; %u more item(s) failed", failedCount - 1);
    throw SevenZipException(message);
  }
}

std::wstring OperationResultText(Int32 result) {
  switch (result) {
    case intl::ResultOk: return L"OK";
    case intl::ResultUnsupportedMethod: return L"unsupported method";
    case intl::ResultDataError: return L"data error";
    case intl::ResultCrcError: return L"CRC error";
    case intl::ResultUnavailable: return L"data unavailable";
    case intl::ResultUnexpectedEnd: return L"unexpected end of data";
    case intl::ResultDataAfterEnd: return L"data after the end";
    case intl::ResultIsNotArchive: return L"not an archive";
    case intl::ResultHeadersError: return L"headers error";
    case intl::ResultWrongPassword: return L"wrong password";
    default: return L"unknown result";
  }
}

}  // namespace SevenZip
