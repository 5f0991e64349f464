/*
 * Exercises file streams and directory creation on the emulated C: drive, checking every effect
 * against the host directory that DriveC returns. Streams come from SHCreateStreamOnFileEx and are
 * driven through Write, Read, Seek, SetSize, Stat, QueryInterface and Release. Two small helpers
 * count the process's open descriptors and build seek offsets.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine_root.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// The base fixture supplies DriveC and the machine root; this one adds nothing.
class StreamTest : public testsupport::MachineRootTest {};

// Counts the entries of /proc/self/fd, which includes the descriptor the iterator itself holds
// open, so only the difference between two calls means anything.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Builds the signed LARGE_INTEGER that Seek takes from a plain 64-bit value.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

TEST_F(StreamTest, CreateReplacesWritesThroughAndReadsBack) {
  const std::string c = DriveC();
  WriteHostFile(c + "/dir/file.bin", "an older and longer content");

  IStream* out = nullptr;
  // STGM_CREATE with fCreate TRUE truncates the existing, longer file as soon as the stream opens.
  ASSERT_EQ(SHCreateStreamOnFileEx(L"C:\\dir\\file.bin", STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE,
                                   nullptr, &out),
            S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(ReadHostFile(c + "/dir/file.bin"), "");  // replaced by an empty file at once

  // 3 << 20 is 3 MiB, so any buffering inside the stream would show as a short host file right
  // after Write.
  const std::string big(3 << 20, 'z');
  ULONG written = 0;
  EXPECT_EQ(out->Write(big.data(), static_cast<ULONG>(big.size()), &written), S_OK);
  EXPECT_EQ(written, big.size());
  EXPECT_EQ(ReadHostFile(c + "/dir/file.bin").size(), big.size());  // no buffering of our own
  ULARGE_INTEGER size;
  size.QuadPart = 10;
  // Shrinks the file to 10 bytes for Stat to confirm; the stream is write-only, so the Read below
  // must fail and still set the count it was given as 99 to 0.
  EXPECT_EQ(out->SetSize(size), S_OK);
  ULONG read = 99;
  char buffer[16];
  EXPECT_EQ(out->Read(buffer, 4, &read), STG_E_ACCESSDENIED);
  EXPECT_EQ(read, 0u);
  STATSTG stat;
  EXPECT_EQ(out->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  // Release returns the new reference count; 0 means the last reference is gone and the stream is
  // closed.
  EXPECT_EQ(out->Release(), 0u);

  WriteHostFile(c + "/dir/file.bin", "0123456789");
  IStream* in = nullptr;
  // Forward slashes work too, and Stat later reports the path exactly as it was given here.
  ASSERT_EQ(SHCreateStreamOnFileEx(L"C:/dir/file.bin", STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &in), S_OK);
  EXPECT_EQ(in->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(buffer, read), "0123");
  ASSERT_EQ(in->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  ASSERT_NE(stat.pwcsName, nullptr);
  EXPECT_STREQ(stat.pwcsName, L"C:/dir/file.bin");
  // The name is allocated for the caller with the COM task allocator, so the caller frees it with
  // CoTaskMemFree.
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(stat.grfMode, static_cast<DWORD>(STGM_READ));
  ULARGE_INTEGER position;
  // Seeking -3 from the end of the 10-byte file lands at 7, so an 8-byte read returns the 3 bytes
  // "789" with S_FALSE; another read at the end gives S_FALSE and 0 bytes.
  EXPECT_EQ(in->Seek(Offset(-3), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 7u);
  EXPECT_EQ(in->Read(buffer, 8, &read), S_FALSE);  // short read at the end
  EXPECT_EQ(std::string(buffer, read), "789");
  EXPECT_EQ(in->Read(buffer, 8, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  // Position 2 plus 3 from the current position gives 5; a null position pointer is accepted.
  EXPECT_EQ(in->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(in->Seek(Offset(3), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 5u);
  // A negative absolute position and an unknown origin value both give STG_E_INVALIDFUNCTION.
  EXPECT_EQ(in->Seek(Offset(-1), STREAM_SEEK_SET, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(in->Seek(Offset(0), 7, &position), STG_E_INVALIDFUNCTION);
  // A read-only stream refuses Write and SetSize, and the host file keeps its content after the
  // release.
  EXPECT_EQ(in->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(in->SetSize(size), STG_E_ACCESSDENIED);
  EXPECT_EQ(in->Release(), 0u);
  EXPECT_EQ(ReadHostFile(c + "/dir/file.bin"), "0123456789");
}

TEST_F(StreamTest, FailuresGiveTheWindowsErrorAndNoStream) {
  const std::string c = DriveC();
  WriteHostFile(c + "/exists.txt", "x");
  std::filesystem::create_directories(c + "/folder");
  // A path below a regular file counts as a missing path, a directory gives access denied, and an
  // unmapped drive letter gives a missing path; fCreate TRUE without STGM_CREATE fails on an
  // existing file.
  struct Case {
    const wchar_t* path;
    DWORD mode;
    BOOL create;
    DWORD error;
  } cases[] = {
      {L"C:\\missing.txt", STGM_READ, FALSE, ERROR_FILE_NOT_FOUND},
      {L"C:\\no\\such\\dir\\file.txt", STGM_READ, FALSE, ERROR_PATH_NOT_FOUND},
      {L"C:\\no\\such\\dir\\file.txt", STGM_CREATE | STGM_WRITE, TRUE, ERROR_PATH_NOT_FOUND},
      {L"C:\\exists.txt\\below.txt", STGM_CREATE | STGM_WRITE, TRUE, ERROR_PATH_NOT_FOUND},
      {L"C:\\folder", STGM_READ, FALSE, ERROR_ACCESS_DENIED},
      {L"C:\\folder", STGM_CREATE | STGM_WRITE, TRUE, ERROR_ACCESS_DENIED},
      {L"C:\\exists.txt", STGM_WRITE, TRUE, ERROR_FILE_EXISTS},  // create new, but it exists
      {L"Q:\\nodrive.txt", STGM_READ, FALSE, ERROR_PATH_NOT_FOUND},
  };
  // Each case starts with a non-null stream pointer and a zero last error, so a failure must both
  // clear the pointer and set the Win32 error, with the HRESULT wrapping the same code.
  for (const auto& k : cases) {
    IStream* stream = reinterpret_cast<IStream*>(0x1);
    SetLastError(0);
    const HRESULT hr = SHCreateStreamOnFileEx(k.path, k.mode, FILE_ATTRIBUTE_NORMAL, k.create, nullptr, &stream);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(k.error)) << k.path;
    EXPECT_EQ(GetLastError(), k.error) << k.path;
    EXPECT_EQ(stream, nullptr) << k.path;
  }
  // The failed create-new case must leave the existing file as it was.
  EXPECT_EQ(ReadHostFile(c + "/exists.txt"), "x");
}

TEST_F(StreamTest, ReferencesAreCountedAcrossThreadsAndTheLastClosesTheFile) {
  const std::string c = DriveC();
  WriteHostFile(c + "/f.txt", "data");
  // Counted after the file is written, so the only change measured is the stream's own descriptor.
  const size_t before = OpenDescriptors();
  IStream* stream = nullptr;
  ASSERT_EQ(SHCreateStreamOnFileEx(L"C:\\f.txt", STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream), S_OK);
  EXPECT_EQ(OpenDescriptors(), before + 1);

  void* asked = nullptr;
  // Each supported interface yields the same pointer with one more reference, which the Release
  // inside the loop gives back.
  for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
    ASSERT_EQ(stream->QueryInterface(*iid, &asked), S_OK);
    EXPECT_EQ(asked, stream);
    stream->Release();
  }
  // An interface the stream does not implement gives E_NOINTERFACE and nulls the output.
  const IID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(stream->QueryInterface(other, &asked), E_NOINTERFACE);
  EXPECT_EQ(asked, nullptr);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads each run 20000 AddRef and Release pairs at once; a reference count that is not
    // updated atomically would end up off by some amount.
    threads.emplace_back([stream] {
      for (int i = 0; i < 20000; ++i) {
        stream->AddRef();
        stream->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  // After the threads the count is back to 1, so AddRef gives 2 and Release 1; the descriptor
  // stays open until the last Release brings the count to 0.
  EXPECT_EQ(stream->AddRef(), 2u);
  EXPECT_EQ(stream->Release(), 1u);
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_EQ(stream->Release(), 0u);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(StreamTest, CreateDirectoryMakesTheWholeChain) {
  const std::string c = DriveC();
  WriteHostFile(c + "/file.txt", "x");
  // One call creates the whole missing chain; trailing separators and forward slashes are
  // accepted, an existing file or a path below one fails, and relative or empty paths are
  // rejected.
  struct Case {
    const wchar_t* path;
    int result;
  } cases[] = {
      {L"C:\\a\\b\\c", ERROR_SUCCESS},
      {L"C:\\a\\b\\c", ERROR_ALREADY_EXISTS},
      {L"C:\\a\\b\\", ERROR_ALREADY_EXISTS},
      {L"C:/x/y/z/", ERROR_SUCCESS},
      {L"C:\\file.txt", ERROR_FILE_EXISTS},
      {L"C:\\file.txt\\below", ERROR_PATH_NOT_FOUND},
      {L"relative\\dir", ERROR_BAD_PATHNAME},
      {L"", ERROR_BAD_PATHNAME},
  };
  for (const auto& k : cases) {
    // The return value and the last error must carry the same code, ERROR_SUCCESS included.
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, k.path, nullptr), k.result) << k.path;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(k.result)) << k.path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(c + "/a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(c + "/x/y/z"));
  // The relative path must not have been created below the test process's working directory.
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

}  // namespace
