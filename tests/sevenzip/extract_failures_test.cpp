#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "archive_fixture.h"

namespace {

using sevenzip_test::Exists;
using sevenzip_test::ReadFile;
using sevenzip_test::WriteFile;

class ExtractFailureTest : public sevenzip_test::ArchiveTest {};

TEST_F(ExtractFailureTest, MissingArchiveIsNamedBeforeAnyReaderExists) {
  // The loader is never loaded: had a reader been asked for, the message
  // would say the library is not loaded.
  SevenZip::SevenZipLoader loader;
  SevenZip::SevenZipExtractor extractor(loader, L"C:\\nowhere\\missing 包.7z", SevenZip::FormatSevenZip);
  try {
    extractor.ExtractArchive(L"C:\\out", nullptr);
    FAIL() << "no exception";
  } catch (const SevenZip::SevenZipException& e) {
    EXPECT_EQ(e.Message(), L"Could not open archive \"C:\\nowhere\\missing 包.7z\"");
  }
}

TEST_F(ExtractFailureTest, UnreadableArchivesAreRefused) {
  const std::string c = DriveC();
  WriteFile(c + "/src/secret.txt", sevenzip_test::MixedContent(50000, 3));
  WriteFile(c + "/plain.7z", "this is a text file, not an archive\n");
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", c + "/whole.7z", "secret.txt"}), 0);
  const std::string whole = ReadFile(c + "/whole.7z");
  WriteFile(c + "/truncated.7z", whole.substr(0, whole.size() / 2));
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-psecret", "-mhe=on", c + "/headers.7z", "secret.txt"}), 0);
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-psecret", "-mhe=off", c + "/data.7z", "secret.txt"}), 0);

  struct Case {
    const wchar_t* archive;
    const wchar_t* message;
  } cases[] = {
      {L"C:\\plain.7z", L"Open archive: HRESULT = 0x00000001"},
      {L"C:\\truncated.7z", L"Open archive: HRESULT = 0x00000001"},
      {L"C:\\headers.7z", L"Open archive: HRESULT = 0x80004004"},
      {L"C:\\data.7z", L"Extract archive: HRESULT = 0x80004004"},
  };
  for (const auto& k : cases) EXPECT_EQ(Extract(k.archive, L"C:\\out", nullptr), k.message) << k.archive;
}

// Standard CRC-32, as the archive's headers use it.
uint32_t Crc32(const std::string& data, size_t begin, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = begin; i < begin + size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutUInt32(std::string& data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(value >> (8 * i));
}

uint64_t GetUInt64(const std::string& data, size_t at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

// Renames the item "XXXXXXXXXXXXXXXX" of an archive with plain headers to
// `name` (16 characters) and mends the header checksums.
std::string RenameItem(std::string archive, const std::u16string& name) {
  const std::string placeholder(reinterpret_cast<const char*>(u"XXXXXXXXXXXXXXXX"), 32);
  const size_t at = archive.find(placeholder);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(name.size(), 16u);
  if (at == std::string::npos || name.size() != 16u) return archive;
  for (size_t i = 0; i < 16; ++i) {
    archive[at + 2 * i] = static_cast<char>(name[i] & 0xFF);
    archive[at + 2 * i + 1] = static_cast<char>(name[i] >> 8);
  }
  const uint64_t headerOffset = GetUInt64(archive, 12);
  const uint64_t headerSize = GetUInt64(archive, 20);
  PutUInt32(archive, 28, Crc32(archive, 32 + headerOffset, headerSize));
  PutUInt32(archive, 8, Crc32(archive, 12, 20));
  return archive;
}

// Every file under the host directory whose name contains the marker.
std::vector<std::string> FilesNamedLike(const std::string& directory, const std::string& marker) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(directory)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().filename().string().find(marker) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

TEST_F(ExtractFailureTest, ItemsThatWouldLeaveTheDestinationAreRefused) {
  const std::string c = DriveC();
  WriteFile(c + "/src/good.txt", "good\n");
  WriteFile(c + "/src/XXXXXXXXXXXXXXXX", "would escape\n");
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-mhc=off", c + "/template.7z", "good.txt", "XXXXXXXXXXXXXXXX"}), 0);
  const std::string archive = ReadFile(c + "/template.7z");

  const std::u16string names[] = {
      u"../ESCAPE_01.txt", u"..\\ESCAPE_02.txt", u"a/../../ESC3.txt", u"/abs_ESCAPE4.txt",
      u"\\abs_ESCAPE5.txt", u"C:drive_ESC6.txt", u"C:\\ESC7_drive.tx",
  };
  int n = 0;
  for (const auto& name : names) {
    const std::string file = "crafted" + std::to_string(n++) + ".7z";
    WriteFile(c + "/" + file, RenameItem(archive, name));
    const std::wstring target = L"C:\\target\\deep";
    // The message names the item as the archive gives it.
    EXPECT_EQ(Extract(L"C:\\" + std::wstring(file.begin(), file.end()), target, nullptr),
              L"Extract archive: item \"" + std::wstring(name.begin(), name.end()) + L"\": HRESULT = 0x800700A1")
        << file;
  }
  EXPECT_EQ(FilesNamedLike(Root(), "ESC"), std::vector<std::string>{});
}

TEST_F(ExtractFailureTest, RelativeAndAbsoluteItemsFromTheToolAreRefused) {
  const std::string c = DriveC();
  WriteFile(c + "/src/victim.txt", "from the archive\n");
  WriteFile(c + "/src/inner/keep.txt", "x\n");
  ASSERT_EQ(SevenZipTool(c + "/src/inner", {"a", "-spf", c + "/up.7z", "../victim.txt"}), 0);
  ASSERT_EQ(SevenZipTool(c + "/src/inner", {"a", "-spf", c + "/abs.7z", c + "/src/victim.txt"}), 0);

  // Unchecked, "../victim.txt" under C:\target would replace C:\victim.txt.
  WriteFile(c + "/victim.txt", "precious\n");
  EXPECT_EQ(Extract(L"C:\\up.7z", L"C:\\target", nullptr),
            L"Extract archive: item \"../victim.txt\": HRESULT = 0x800700A1");
  const std::wstring absolute = Extract(L"C:\\abs.7z", L"C:\\target", nullptr);
  EXPECT_EQ(absolute.rfind(L"Extract archive: item \"/", 0), 0u) << absolute;
  EXPECT_NE(absolute.find(L"/src/victim.txt\": HRESULT = 0x800700A1"), std::wstring::npos) << absolute;
  EXPECT_EQ(ReadFile(c + "/victim.txt"), "precious\n");
  EXPECT_EQ(FilesNamedLike(c + "/target", "victim"), std::vector<std::string>{});
}

// An item whose file cannot be created stops the extraction with the
// Windows error of the failed creation, naming the item; what was in the
// way is kept.
TEST_F(ExtractFailureTest, AnItemWhoseFileCannotBeCreatedFailsWithTheWindowsError) {
  const std::string c = DriveC();
  WriteFile(c + "/src/d/x.txt", "x\n");
  WriteFile(c + "/src/a.txt", "a\n");
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", c + "/pkg.7z", "a.txt", "d"}), 0);

  struct Case {
    const char* inTheWay;  // made under the destination first
    bool directory;
    const wchar_t* message;
  } cases[] = {
      {"a.txt", true, L"Extract archive: item \"a.txt\": HRESULT = 0x80070005"},  // access denied
      {"d", false, L"Extract archive: item \"d/x.txt\": HRESULT = 0x80070003"},   // path not found
  };
  int n = 0;
  for (const auto& k : cases) {
    const std::string out = c + "/out" + std::to_string(n);
    const std::string blocker = out + "/" + k.inTheWay;
    if (k.directory) {
      ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0);
    } else {
      WriteFile(blocker, "in the way\n");
    }
    EXPECT_EQ(Extract(L"C:\\pkg.7z", L"C:\\out" + std::to_wstring(n), nullptr), k.message) << k.inTheWay;
    struct stat st {};
    ASSERT_EQ(::stat(blocker.c_str(), &st), 0) << k.inTheWay;
    EXPECT_EQ(S_ISDIR(st.st_mode), k.directory) << k.inTheWay;
    if (!k.directory) {
      EXPECT_EQ(ReadFile(blocker), "in the way\n");
    }
    ++n;
  }
}

// Damaged data: the library still returns S_OK from Extract and tells only
// the item's result; the extraction must fail and name the item.
TEST_F(ExtractFailureTest, DamagedItemsFailTheExtractionAndAreNamed) {
  const std::string c = DriveC();
  const std::string marker = "CORRUPT-ME-HERE";
  const std::string bad = sevenzip_test::MixedContent(30000, 5) + marker + sevenzip_test::MixedContent(30000, 6);
  WriteFile(c + "/src/bad.bin", bad);
  WriteFile(c + "/src/good.txt", "good\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1400000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (c + "/src/good.txt").c_str(), times, 0), 0);

  // Stored: the marker lies in the archive as it is; one flipped byte is a CRC error.
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-mx0", c + "/stored.7z", "good.txt", "bad.bin"}), 0);
  std::string stored = ReadFile(c + "/stored.7z");
  const size_t at = stored.find(marker);
  ASSERT_NE(at, std::string::npos);
  stored[at] ^= 0x20;
  WriteFile(c + "/stored.7z", stored);
  EXPECT_EQ(Extract(L"C:\\stored.7z", L"C:\\out1", nullptr),
            L"Extract archive: item \"bad.bin\": CRC error (operation result 3)");
  // The good item came out whole, with its time.
  EXPECT_EQ(ReadFile(c + "/out1/good.txt"), "good\n");
  struct stat st {};
  ASSERT_EQ(::stat((c + "/out1/good.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);

  // Compressed solid block: damage in the middle is a data error.
  ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-mx5", c + "/solid.7z", "good.txt", "bad.bin"}), 0);
  std::string solid = ReadFile(c + "/solid.7z");
  for (size_t i = solid.size() / 3; i < solid.size() / 3 + 16; ++i) solid[i] ^= 0x5A;
  WriteFile(c + "/solid.7z", solid);
  const std::wstring message = Extract(L"C:\\solid.7z", L"C:\\out2", nullptr);
  EXPECT_EQ(message.rfind(L"Extract archive: item \"", 0), 0u) << message;
  EXPECT_TRUE(message.find(L"data error") != std::wstring::npos || message.find(L"CRC error") != std::wstring::npos)
      << message;
}

}  // namespace
