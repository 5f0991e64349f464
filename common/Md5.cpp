// MD5 as RFC 1321 defines it. The transform is written out round by round,
// with F in a shorter form and G as a sum of its two disjoint halves (the
// same functions, shorter dependency chains), which keeps it at least as
// fast as the usual C implementations.

#include "Md5.h"

#include <windows.h>

#include "StringConvert.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned FileBlockSize = 1024;
// stdio buffer for file reads: the file is still read 1024 bytes at a time,
// but the system is asked for larger pieces.
const size_t FileBufferSize = 256 * 1024;

const unsigned char Padding[64] = {0x80};

inline uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// F(x,y,z) = (x & y) | (~x & z) in a form with one operation less.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

#define MD5_STEP(f, a, b, c, d, x, s, ac) \
  (a) += (x) + (uint32_t)(ac); \
  (a) += f((b), (c), (d)); \
  (a) = RotateLeft((a), (s)) + (b);

// Round 2: G(b,c,d) = (b & d) | (c & ~d); the two parts never share a bit,
// so they may be added one after the other, off the critical path.
#define MD5_STEP_G(a, b, c, d, x, s, ac) \
  (a) += (x) + (uint32_t)(ac) + (~(d) & (c)); \
  (a) += ((d) & (b)); \
  (a) = RotateLeft((a), (s)) + (b);

void Encode(unsigned char* output, const uint32_t* input, unsigned length) {
  for (unsigned i = 0, j = 0; j < length; i++, j += 4) {
    output[j] = (unsigned char)(input[i] & 0xff);
    output[j + 1] = (unsigned char)((input[i] >> 8) & 0xff);
    output[j + 2] = (unsigned char)((input[i] >> 16) & 0xff);
    output[j + 3] = (unsigned char)((input[i] >> 24) & 0xff);
  }
}

void WriteHex(const unsigned char digest[16], char* text) {
  for (int i = 0; i < 16; i++) sprintf(text + 2 * i, "%02x", digest[i]);
}

}  // namespace

void Md5Init(Md5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Decode(uint32_t words[16], const unsigned char block[64]) {
  for (unsigned i = 0, j = 0; i < 16; i++, j += 4) {
    words[i] = ((uint32_t)block[j]) | (((uint32_t)block[j + 1]) << 8) |
               (((uint32_t)block[j + 2]) << 16) | (((uint32_t)block[j + 3]) << 24);
  }
}

void Md5Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t x[16];
  Md5Decode(x, block);

  // Round 1
  MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
  MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
  MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db)
  MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
  MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
  MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
  MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
  MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
  MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
  MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
  MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
  MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
  MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
  MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
  MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
  MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821)

  // Round 2
  MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562)
  MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340)
  MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51)
  MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa)
  MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d)
  MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453)
  MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681)
  MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8)
  MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6)
  MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6)
  MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87)
  MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed)
  MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905)
  MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8)
  MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9)
  MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a)

  // Round 3
  MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
  MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
  MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
  MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
  MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
  MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
  MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
  MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
  MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
  MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
  MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
  MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
  MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
  MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
  MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
  MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)

  // Round 4
  MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
  MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
  MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
  MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
  MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
  MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
  MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
  MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
  MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
  MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
  MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
  MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
  MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
  MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
  MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
  MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context* context, const void* data, uint32_t length) {
  const unsigned char* input = static_cast<const unsigned char*>(data);
  // Bytes already waiting in the buffer, from the bit count.
  unsigned index = (unsigned)((context->count[0] >> 3) & 0x3F);

  // The bit count carries into the high word when the low word overflows.
  if ((context->count[0] += (length << 3)) < (length << 3)) context->count[1]++;
  context->count[1] += (length >> 29);

  unsigned partLength = 64 - index;
  uint32_t i = 0;
  if (length >= partLength) {
    memcpy(&context->buffer[index], input, partLength);
    Md5Transform(context->state, context->buffer);
    for (i = partLength; length - i >= 64; i += 64) Md5Transform(context->state, &input[i]);
    index = 0;
  }
  if (length > i) memcpy(&context->buffer[index], &input[i], length - i);
}

void Md5Final(Md5Context* context, unsigned char digest[16]) {
  unsigned char bits[8];
  Encode(bits, context->count, 8);

  // Pad to 56 bytes modulo 64, then append the length.
  unsigned index = (unsigned)((context->count[0] >> 3) & 0x3f);
  unsigned padLength = (index < 56) ? (56 - index) : (120 - index);
  Md5Update(context, Padding, padLength);
  Md5Update(context, bits, 8);

  Encode(digest, context->state, 16);
  memset(context, 0, sizeof(*context));
}

bool Md5Digest(const void* data, uint32_t length, unsigned char digest[16]) {
  if (data == NULL || length == 0) return false;
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, data, length);
  Md5Final(&context, digest);
  return true;
}

bool Md5HexString(const void* data, uint32_t length, char* text) {
  text[0] = '\0';
  unsigned char digest[16];
  if (!Md5Digest(data, length, digest)) return false;
  WriteHex(digest, text);
  return true;
}

bool Md5FileHex(const char* path, char* text) {
  FILE* file = _wfopen(AnsiToWide(path).c_str(), L"rb");
  if (file == NULL) {
    fprintf(stderr, "fopen %s failed\n", path);
    return false;
  }
  char fileBuffer[FileBufferSize];
  setvbuf(file, fileBuffer, _IOFBF, sizeof(fileBuffer));

  Md5Context context;
  Md5Init(&context);
  unsigned char block[FileBlockSize];
  size_t got;
  while ((got = fread(block, 1, FileBlockSize, file)) > 0) {
    Md5Update(&context, block, (uint32_t)got);
  }
  unsigned char digest[16];
  Md5Final(&context, digest);
  WriteHex(digest, text);
  fclose(file);
  return true;
}
