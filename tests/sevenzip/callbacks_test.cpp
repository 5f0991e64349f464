#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveExtractCallback.h"
#include "ArchiveOpenCallback.h"
#include "ComRef.h"
#include "FileStreams.h"
#include "InStreamWrapper.h"
#include "OutStreamWrapper.h"
#include "SevenZipLoader.h"
#include "archive_fixture.h"

namespace {

using namespace SevenZip::intl;

class CallbackTest : public sevenzip_test::ArchiveTest {};

const IID* const kAllIds[] = {&IID_IUnknown,           &IID_ISequentialInStream, &IID_ISequentialOutStream,
                              &IID_IInStream,          &IID_IOutStream,          &IID_IStreamGetSize,
                              &IID_ICryptoGetTextPassword, &IID_IArchiveOpenCallback, &IID_IArchiveExtractCallback,
                              &IID_IProgress,          &IID_IInArchive};

// Asks every id; returns the ids answered. Each answer is released again, so
// the count must be back where it was.
std::vector<const IID*> Answered(IUnknown* object) {
  std::vector<const IID*> answered;
  for (const IID* iid : kAllIds) {
    void* out = reinterpret_cast<void*>(0x1);
    const HRESULT hr = object->QueryInterface(*iid, &out);
    if (hr == S_OK) {
      EXPECT_NE(out, nullptr);
      static_cast<IUnknown*>(out)->Release();
      answered.push_back(iid);
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(out, nullptr);
    }
  }
  return answered;
}

ULONG CountOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class NoProgress : public ISevenZipExtractProgressCallBack {
 public:
  void OnExtractProgress(bool start, uint64_t value) override { calls.emplace_back(start, value); }
  std::vector<std::pair<bool, uint64_t>> calls;
};

TEST_F(CallbackTest, EachObjectAnswersItsOwnInterfacesOnly) {
  const std::string c = DriveC();
  sevenzip_test::WriteFile(c + "/f.bin", "0123456789");
  ComRef<IStream> file;
  file.Attach(OpenFileStream(L"C:\\f.bin"));
  ASSERT_TRUE(file);
  SevenZip::SevenZipLoader loader;
  loader.LoadDll(L"7z.dll");
  ComRef<IInArchive> reader;
  reader.Attach(loader.CreateArchiveReader(SevenZip::FormatSevenZip));

  ComRef<InStreamWrapper> in(new InStreamWrapper(file.Get()));
  ComRef<OutStreamWrapper> out(new OutStreamWrapper(file.Get()));
  ComRef<ArchiveOpenCallback> open(new ArchiveOpenCallback());
  NoProgress progress;
  ComRef<ArchiveExtractCallback> extract(new ArchiveExtractCallback(reader.Get(), L"C:\\out", &progress));

  using Ids = std::vector<const IID*>;
  EXPECT_EQ(Answered(static_cast<IInStream*>(in.Get())),
            (Ids{&IID_IUnknown, &IID_ISequentialInStream, &IID_IInStream, &IID_IStreamGetSize}));
  EXPECT_EQ(Answered(out.Get()), (Ids{&IID_IUnknown, &IID_ISequentialOutStream, &IID_IOutStream}));
  EXPECT_EQ(Answered(static_cast<IArchiveOpenCallback*>(open.Get())),
            (Ids{&IID_IUnknown, &IID_ICryptoGetTextPassword, &IID_IArchiveOpenCallback}));
  // IProgress is part of the extract callback's table but is not answered alone.
  EXPECT_EQ(Answered(static_cast<IArchiveExtractCallback*>(extract.Get())),
            (Ids{&IID_IUnknown, &IID_ICryptoGetTextPassword, &IID_IArchiveExtractCallback}));

  // The second table is another pointer of the same object, with the same count.
  void* second = nullptr;
  ASSERT_EQ(in->QueryInterface(IID_IStreamGetSize, &second), S_OK);
  EXPECT_NE(second, static_cast<void*>(static_cast<IInStream*>(in.Get())));
  EXPECT_EQ(CountOf(static_cast<IInStream*>(in.Get())), 2u);
  static_cast<IStreamGetSize*>(second)->Release();
  for (IUnknown* object : {static_cast<IUnknown*>(static_cast<IInStream*>(in.Get())),
                           static_cast<IUnknown*>(out.Get()),
                           static_cast<IUnknown*>(static_cast<IArchiveOpenCallback*>(open.Get())),
                           static_cast<IUnknown*>(static_cast<IArchiveExtractCallback*>(extract.Get()))}) {
    EXPECT_EQ(CountOf(object), 1u);
  }
  // Wrappers and callbacks hold their own references to what they wrap.
  EXPECT_EQ(CountOf(file.Get()), 3u);
  EXPECT_EQ(CountOf(reader.Get()), 2u);

  // Passwords are always refused.
  BSTR password = nullptr;
  EXPECT_EQ(open->CryptoGetTextPassword(&password), E_ABORT);
  EXPECT_EQ(extract->CryptoGetTextPassword(&password), E_ABORT);
  EXPECT_EQ(password, nullptr);

  // Progress passes through; a null completed value is not reported.
  EXPECT_EQ(extract->SetTotal(100), S_OK);
  EXPECT_EQ(extract->SetCompleted(nullptr), S_OK);
  const UInt64 done = 40;
  EXPECT_EQ(extract->SetCompleted(&done), S_OK);
  EXPECT_EQ(progress.calls, (std::vector<std::pair<bool, uint64_t>>{{true, 100}, {false, 40}}));
  EXPECT_EQ(extract->PrepareOperation(AskExtract), S_OK);
  EXPECT_EQ(extract->SetOperationResult(ResultOk), S_OK);  // no item yet: nothing to do
}

TEST_F(CallbackTest, StreamWrappersForwardToTheFile) {
  const std::string c = DriveC();
  sevenzip_test::WriteFile(c + "/in.bin", "0123456789");
  ComRef<IStream> file;
  file.Attach(OpenFileStream(L"C:\\in.bin"));
  ASSERT_TRUE(file);
  ComRef<InStreamWrapper> in(new InStreamWrapper(file.Get()));

  UInt64 size = 0;
  EXPECT_EQ(in->GetSize(&size), S_OK);
  EXPECT_EQ(size, 10u);
  char buffer[16];
  UInt32 processed = 99;
  EXPECT_EQ(in->Seek(-4, 2, &size), S_OK);
  EXPECT_EQ(size, 6u);
  // A short read at the end is S_OK for the library, and so is reading nothing.
  EXPECT_EQ(in->Read(buffer, 16, &processed), S_OK);
  EXPECT_EQ(std::string(buffer, processed), "6789");
  EXPECT_EQ(in->Read(buffer, 16, &processed), S_OK);
  EXPECT_EQ(processed, 0u);
  EXPECT_EQ(in->Read(buffer, 16, nullptr), S_OK);
  EXPECT_EQ(in->Seek(0, 9, nullptr), STG_E_INVALIDFUNCTION);

  ComRef<IStream> created;
  created.Attach(CreateFileStream(L"C:\\made\\out.bin"));
  EXPECT_FALSE(created);  // its directory does not exist
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  created.Attach(CreateFileStream(L"C:\\in.bin"));  // replaces the file
  ASSERT_TRUE(created);
  ComRef<OutStreamWrapper> out(new OutStreamWrapper(created.Get()));
  created.Reset();
  EXPECT_EQ(out->Write("abcdef", 6, &processed), S_OK);
  EXPECT_EQ(processed, 6u);
  EXPECT_EQ(out->Seek(1, 0, &size), S_OK);
  EXPECT_EQ(out->Write("X", 1, nullptr), S_OK);
  EXPECT_EQ(out->SetSize(4), S_OK);
  out.Reset();  // the last reference closes the file
  EXPECT_EQ(sevenzip_test::ReadFile(c + "/in.bin"), "aXcd");
}

}  // namespace
