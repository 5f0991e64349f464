// MD5 message digests (RFC 1321) of memory buffers and files, as 16 bytes or
// as 32 lower-case hexadecimal digits.
//
// Every call keeps its state on its own stack, so all of these may run on
// any thread at the same time.
#pragma once

#include <cstdint>

// Running state of one digest.
struct Md5Context {
  uint32_t state[4];        // A, B, C, D
  uint32_t count[2];        // number of message bits, low word first
  unsigned char buffer[64]; // input not yet transformed
};

// Size of the text that Md5HexString and Md5FileHex write: 32 digits + NUL.
const unsigned Md5HexSize = 33;

// The steps of RFC 1321.
void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, uint32_t length);
// Pads, appends the length, writes the digest and wipes the context.
void Md5Final(Md5Context* context, unsigned char digest[16]);
// One 64-byte block into the four state words.
void Md5Transform(uint32_t state[4], const unsigned char block[64]);
// 64 little-endian bytes into sixteen 32-bit words.
void Md5Decode(uint32_t words[16], const unsigned char block[64]);

// Digest of a buffer; false (digest untouched) for null data or length 0.
bool Md5Digest(const void* data, uint32_t length, unsigned char digest[16]);

// Digest of a buffer as 32 lower-case hex digits and a NUL in `text` (at
// least Md5HexSize bytes). `text` is emptied first; false for null data or
// length 0.
bool Md5HexString(const void* data, uint32_t length, char* text);

// Digest of a file (path in the ANSI code page) as Md5HexString writes it.
// An empty file gives the digest of empty input. A file that does not open
// writes "fopen <path> failed" to standard error and returns false, with
// `text` untouched; a read error part-way ends the digest there.
bool Md5FileHex(const char* path, char* text);
