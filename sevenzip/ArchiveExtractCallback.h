// Asked by the library for each item while it extracts: where to write it,
// what progress it made and how the item ended.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "ISevenZipExtractProgressCallBack.h"
#include "SevenZipInterfaces.h"

namespace SevenZip {
namespace intl {

// The relative path given to an item without a path.
extern const wchar_t* const EmptyFileAlias;

// Writes every item under the destination directory. Holds one reference to
// the reader. Starts with no reference; the creator adds the first.
//
// Progress (SetTotal, SetCompleted) may arrive on another thread while the
// data callbacks run; it touches only the progress pointer. The data
// callbacks never overlap one another.
class ArchiveExtractCallback : public IArchiveExtractCallback, public ICryptoGetTextPassword {
 public:
  ArchiveExtractCallback(IInArchive* archiveHandler, const std::wstring& directory,
                         ISevenZipExtractProgressCallBack* callback);
  ArchiveExtractCallback(const ArchiveExtractCallback&) = delete;
  ArchiveExtractCallback& operator=(const ArchiveExtractCallback&) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(SetTotal)(UInt64 size) override;
  STDMETHOD(SetCompleted)(const UInt64* completeValue) override;

  STDMETHOD(GetStream)(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) override;
  STDMETHOD(PrepareOperation)(Int32 askExtractMode) override;
  STDMETHOD(SetOperationResult)(Int32 operationResult) override;

  STDMETHOD(CryptoGetTextPassword)(BSTR* password) override;

  // After Extract: the first item whose operation result was not OK (its
  // relative path and result) and how many there were. False when none.
  bool FirstFailedItem(std::wstring* path, Int32* result, unsigned* count) const;
  // After Extract: the first item that was given no stream (a refused name,
  // a file that could not be created). False when none.
  bool FirstRefusedItem(std::wstring* path) const;

 protected:
  virtual ~ArchiveExtractCallback();

 private:
  // Reads the item's properties into the fields below; throws _com_error.
  void GetPropertyFilePath(UInt32 index);
  void GetPropertyAttributes(UInt32 index);
  void GetPropertyIsDir(UInt32 index);
  void GetPropertyModifyTime(UInt32 index);
  void GetPropertySize(UInt32 index);
  HRESULT OpenItemStream(ISequentialOutStream** outStream);
  void ApplyTimeAndAttributes();
  void RecordResult(Int32 operationResult);
  // Keeps the first refused item and gives back its error.
  HRESULT RecordRefusal(const std::wstring& path, HRESULT result);

  std::atomic<ULONG> m_refCount{0};
  IInArchive* m_archiveHandler;
  std::wstring m_directory;

  std::wstring m_relPath;
  std::wstring m_absPath;
  bool m_isDir = false;
  bool m_hasAttrib = false;
  UInt32 m_attrib = 0;
  bool m_hasModifiedTime = false;
  FILETIME m_modifiedTime{};
  bool m_hasNewFileSize = false;
  UInt64 m_newFileSize = 0;

  ISevenZipExtractProgressCallBack* const m_callback;

  mutable std::mutex m_failureLock;
  std::wstring m_firstFailedPath;
  Int32 m_firstFailedResult = 0;
  unsigned m_failedCount = 0;
  bool m_hasRefusal = false;
  std::wstring m_refusedPath;
};

}  // namespace intl
}  // namespace SevenZip
