// MD5 against RFC 1321's published digests and against OpenSSL's MD5.

#include "Md5.h"

#include "machine_root.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

namespace {

std::string Hex(const unsigned char* digest) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; i++) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

std::string ReferenceMd5(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest);
}

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; i++) data[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
  return data;
}

std::string UpdateFinal(const std::string& data) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, data.data(), static_cast<uint32_t>(data.size()));
  unsigned char digest[16];
  Md5Final(&context, digest);
  // The final step wipes the context.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&context);
  for (size_t i = 0; i < sizeof(context); i++) EXPECT_EQ(bytes[i], 0) << "context byte " << i;
  return Hex(digest);
}

struct RfcCase {
  const char* input;
  const char* digest;
};

const RfcCase RfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcTestSuite) {
  for (const RfcCase& c : RfcSuite) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(UpdateFinal(c.input), c.digest);

    char text[Md5HexSize];
    memset(text, 'x', sizeof(text));
    bool ok = Md5HexString(c.input, static_cast<uint32_t>(strlen(c.input)), text);
    if (c.input[0] == '\0') {
      // Empty input is refused, with an empty text.
      EXPECT_FALSE(ok);
      EXPECT_STREQ(text, "");
    } else {
      EXPECT_TRUE(ok);
      EXPECT_STREQ(text, c.digest);
    }
  }
}

TEST(Md5, DigestRefusesNullAndEmptyInputAndLeavesTheDigest) {
  unsigned char digest[16];
  memset(digest, 0xAB, sizeof(digest));
  EXPECT_FALSE(Md5Digest(nullptr, 5, digest));
  EXPECT_FALSE(Md5Digest("abc", 0, digest));
  for (unsigned char byte : digest) EXPECT_EQ(byte, 0xAB);
  char text[Md5HexSize] = "previous";
  EXPECT_FALSE(Md5HexString(nullptr, 3, text));
  EXPECT_STREQ(text, "");
}

TEST(Md5, BlockBoundariesAndPiecewiseUpdatesMatchOpenSsl) {
  for (size_t size : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 1024u, 4096u, 100003u}) {
    SCOPED_TRACE(size);
    std::string data = Pattern(size);
    std::string expected = ReferenceMd5(data);
    EXPECT_EQ(UpdateFinal(data), expected);

    unsigned char digest[16];
    ASSERT_TRUE(Md5Digest(data.data(), static_cast<uint32_t>(size), digest));
    EXPECT_EQ(Hex(digest), expected);

    // The same bytes fed in uneven pieces.
    Md5Context context;
    Md5Init(&context);
    size_t at = 0, piece = 1;
    while (at < size) {
      size_t n = std::min(piece, size - at);
      Md5Update(&context, data.data() + at, static_cast<uint32_t>(n));
      at += n;
      piece = piece * 3 % 97 + 1;
    }
    Md5Final(&context, digest);
    EXPECT_EQ(Hex(digest), expected);
  }
}

TEST(Md5, DecodeIsLittleEndian) {
  unsigned char block[64];
  for (int i = 0; i < 64; i++) block[i] = static_cast<unsigned char>(i);
  uint32_t words[16];
  Md5Decode(words, block);
  EXPECT_EQ(words[0], 0x03020100u);
  EXPECT_EQ(words[15], 0x3f3e3d3cu);
}

class Md5File : public testsupport::MachineRootTest {};

TEST_F(Md5File, FilesOfManySizesMatchOpenSsl) {
  std::string dir = DriveC() + "/data";
  for (size_t size : {0u, 1u, 64u, 1023u, 1024u, 1025u, 5u * 1024u, 300001u}) {
    SCOPED_TRACE(size);
    std::string data = Pattern(size);
    testsupport::WriteHostFile(dir + "/file.bin", data);
    char text[Md5HexSize];
    ASSERT_TRUE(Md5FileHex("C:\\data\\file.bin", text));
    // An empty file gives the digest of empty input.
    EXPECT_EQ(std::string(text), ReferenceMd5(data));
  }
}

TEST_F(Md5File, MissingFileReportsOnStandardErrorAndKeepsTheText) {
  DriveC();
  char text[Md5HexSize] = "0123456789abcdef0123456789abcdef";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Md5FileHex("C:\\nowhere\\missing.7z", text));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fopen C:\\nowhere\\missing.7z failed\n");
  EXPECT_STREQ(text, "0123456789abcdef0123456789abcdef");
}

}  // namespace
