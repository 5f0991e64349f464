// Skin archives for tests: zip files written member by member, so a test can
// take the real skin apart, damage one member or add one that expands to
// far more than its archive holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ZipMember {
  std::string name;
  std::string data;  // stored as it is, unless zeros is set
  // A deflated member of this many zero bytes instead of data (about a
  // thousandth of that in the archive).
  std::uint64_t zeros = 0;
  // The size the headers state, when it is to lie (the member's own size
  // otherwise).
  std::int64_t statedSize = -1;
};

// The bytes of a zip archive of the members, in order.
std::string ZipArchive(const std::vector<ZipMember>& members);

// The files of skin/<folder>/ in the source tree (layouts and images), as
// the build packs them: flat, by file name. The installer's skin is
// {"common", "install", "update"}, the updater's {"common", "update"}.
std::vector<ZipMember> SourceSkinMembers(const std::vector<std::string>& folders);

// A valid PNG image of width x height transparent pixels whose picture data
// is deflated zeros: small as a file, width * height * 4 bytes decoded.
std::string BlankPng(std::uint32_t width, std::uint32_t height);

}  // namespace testsupport
