#include "skin_zip.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

const std::uint64_t kChunk = 1u << 20;

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put32Big(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Raw deflate blocks of `size` zero bytes, each ending byte-aligned with a
// full flush, so that copies of them follow one another.
std::string ZeroBlocks(std::uint64_t size) {
  z_stream stream = {};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string input(static_cast<size_t>(size), '\0');
  std::string output(static_cast<size_t>(deflateBound(&stream, static_cast<uLong>(size)) + 64), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  int result = deflate(&stream, Z_FULL_FLUSH);
  output.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_OK || stream.avail_in != 0) throw std::runtime_error("deflate");
  return output;
}

// A raw deflate stream of `size` zeros (chunks of 1 MiB repeated, the rest,
// a last empty block), with the CRC-32 and Adler-32 of those zeros.
std::string DeflatedZeros(std::uint64_t size, uLong* crc, uLong* adler) {
  std::string chunk = ZeroBlocks(kChunk);
  std::string zeros(static_cast<size_t>(kChunk), '\0');
  const uLong chunkCrc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(zeros.data()), kChunk);
  const uLong chunkAdler = adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(zeros.data()), kChunk);
  std::string stream;
  *crc = crc32(0, Z_NULL, 0);
  *adler = adler32(0, Z_NULL, 0);
  std::uint64_t whole = size / kChunk;
  stream.reserve(static_cast<size_t>(whole * chunk.size() + 4096));
  for (std::uint64_t i = 0; i < whole; ++i) {
    stream += chunk;
    *crc = crc32_combine64(*crc, chunkCrc, static_cast<z_off64_t>(kChunk));
    *adler = adler32_combine64(*adler, chunkAdler, static_cast<z_off64_t>(kChunk));
  }
  std::uint64_t rest = size % kChunk;
  if (rest != 0) {
    stream += ZeroBlocks(rest);
    *crc = crc32(*crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(rest));
    *adler = adler32(*adler, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(rest));
  }
  stream += std::string("\x03\x00", 2);  // final block, fixed codes, end of block
  return stream;
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
  Put32Big(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32Big(out, static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                                                 static_cast<uInt>(body.size()))));
}

}  // namespace

std::string ZipArchive(const std::vector<ZipMember>& members) {
  std::string archive;
  std::string directory;
  for (const ZipMember& member : members) {
    std::string data = member.data;
    std::uint64_t size = member.data.size();
    uLong crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    unsigned method = 0;
    if (member.zeros != 0) {
      uLong adler = 0;
      data = DeflatedZeros(member.zeros, &crc, &adler);
      size = member.zeros;
      method = 8;
    }
    if (member.statedSize >= 0) size = static_cast<std::uint64_t>(member.statedSize);
    if (size > 0xFFFFFFFFu || data.size() > 0xFFFFFFFFu) throw std::runtime_error("member too large for zip32");
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    auto common = [&](std::string& out) {
      Put16(out, 20);      // version needed
      Put16(out, 0);       // flags
      Put16(out, method);  // stored or deflated
      Put16(out, 0);       // time
      Put16(out, 0x21);    // date: 1980-01-01
      Put32(out, static_cast<std::uint32_t>(crc));
      Put32(out, static_cast<std::uint32_t>(data.size()));
      Put32(out, static_cast<std::uint32_t>(size));
      Put16(out, static_cast<unsigned>(member.name.size()));
      Put16(out, 0);  // extra field
    };
    Put32(archive, 0x04034b50);
    common(archive);
    archive += member.name;
    archive += data;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // made by
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += member.name;
  }
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<unsigned>(members.size()));
  Put16(archive, static_cast<unsigned>(members.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

std::vector<ZipMember> SourceSkinMembers(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<ZipMember> members;
  for (const std::string& folder : folders) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(std::string(RAVLO_SOURCE_DIR) + "/skin/" + folder)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".xml" || ext == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      ZipMember member;
      member.name = file.filename().string();
      member.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      members.push_back(member);
    }
  }
  return members;
}

std::string BlankPng(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Put32Big(header, width);
  Put32Big(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  PngChunk(png, "IHDR", header);
  // Each row: filter byte 0 and its pixels, all zero.
  uLong crc = 0, adler = 0;
  std::string deflated = DeflatedZeros(std::uint64_t{height} * (std::uint64_t{width} * 4 + 1), &crc, &adler);
  std::string zlib("\x78\xda", 2);
  zlib += deflated;
  Put32Big(zlib, static_cast<std::uint32_t>(adler));
  PngChunk(png, "IDAT", zlib);
  PngChunk(png, "IEND", std::string());
  return png;
}

}  // namespace testsupport
