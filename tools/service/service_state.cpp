/*
 * Helpers shared by the handlers: reading files from the catalogue folder, parsing them as JSON,
 * appending request records, computing MD5 digests, and waits that end early once the shared
 * stopping flag is set. Every file access resolves names against State().dir on each call and
 * keeps nothing cached. The waits check the flag at least every 50 ms.
 */
#include "service_state.h"

#include "recording_server.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace service {

// A function-local static, built on first use and shared by every thread.
ServiceState& State() {
  static ServiceState state;
  return state;
}

bool ReadServiceFile(const std::string& name, std::string& content) {
  std::ifstream in(State().dir + "/" + name, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  content = text.str();
  return true;
}

Json::Value ReadJsonFile(const std::string& name) {
  std::string text;
  // A missing file and a file that does not parse both yield null; only the second is reported on
  // stderr.
  if (!ReadServiceFile(name, text)) return Json::Value();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    fprintf(stderr, "service: %s does not parse: %s\n", name.c_str(), errors.c_str());
    return Json::Value();
  }
  return root;
}

Json::Value Switches(const char* section) {
  Json::Value all = ReadJsonFile("switches.json");
  // A root that is not an object, or a missing section, gives null.
  if (!all.isObject()) return Json::Value();
  return all.get(section, Json::Value());
}

void Record(const Json::Value& record) {
  static std::mutex lock;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // The line is built before taking the lock, so the lock covers only the append.
  std::string line = Json::writeString(builder, record) + "\n";
  std::lock_guard<std::mutex> guard(lock);
  // The file is opened and closed per record, so a test may remove or read it between requests; if
  // it cannot be opened, the record is dropped.
  int fd = ::open(State().recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

namespace {

// Each byte gives two lower-case digits, so 0xa5 becomes "a5".
std::string Hex(const unsigned char* digest, unsigned length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; i++) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

}  // namespace

std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest, length);
}

bool FileDigest(const std::string& name, std::string& md5, long long& size) {
  int fd = ::open((State().dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  std::vector<char> buffer(1 << 20);
  size = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n));
    size += n;
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  md5 = Hex(digest, length);
  // True only when reading reached end of file; after a read error, md5 and size describe the part
  // that was read.
  return n == 0;
}

void HoldUntilClientLeaves() {
  const Connection* connection = CurrentConnection();
  while (!State().stopping) {
    if (connection == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    pollfd fd = {connection->socket, POLLRDHUP, 0};
    int n = ::poll(&fd, 1, 50);
    // The peer closing its side, or a hangup or error, ends the wait.
    if (n > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
  }
}

void Pause(long ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!State().stopping && std::chrono::steady_clock::now() < end) {
    auto left = end - std::chrono::steady_clock::now();
    // Sleeps in slices of at most 50 ms, so 120 ms runs as 50, 50, 20; zero or a negative value
    // returns at once.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
}

}  // namespace service
