#include "rtf_text.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "host_text.h"

namespace DuiLib {

std::wstring DecodeCodePage(const std::string& bytes, unsigned codePage) {
  if (bytes.empty()) return std::wstring();
  if (codePage == 65001) return win32::WideFromHostUtf8(bytes);
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return win32::WideFromHostUtf8(bytes);
  std::string out;
  std::vector<char> buffer(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that does not decode
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return win32::WideFromHostUtf8(out);
}

namespace {

// Groups whose content is not text.
const std::set<std::string>& SkippedDestinations() {
  static const std::set<std::string> words = {
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
      "footer", "footerl", "footerr", "footerf", "object", "listtable", "listoverridetable", "rsidtbl",
      "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore",
      "fldinst", "filetbl", "revtbl", "pgdsctbl", "mmathPr", "nonshppict", "footnote", "annotation"};
  return words;
}

class RtfReader {
 public:
  explicit RtfReader(const std::string& rtf) : rtf_(rtf) {}

  std::wstring Read() {
    while (pos_ < rtf_.size()) {
      unsigned char c = static_cast<unsigned char>(rtf_[pos_]);
      if (c == '{') {
        Flush();
        stack_.push_back(state_);
        ++pos_;
      } else if (c == '}') {
        Flush();
        if (!stack_.empty()) {
          state_ = stack_.back();
          stack_.pop_back();
        }
        ++pos_;
      } else if (c == '\\') {
        ++pos_;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        Byte(static_cast<char>(c));
      }
    }
    Flush();
    return text_;
  }

 private:
  struct State {
    bool skip = false;
    int uc = 1;
  };

  // A character of the text; \uN's fallback characters are dropped here.
  bool TakeSkip() {
    if (skip_fallback_ > 0) {
      --skip_fallback_;
      return true;
    }
    return false;
  }

  void Byte(char b) {
    if (TakeSkip() || state_.skip) return;
    pending_ += b;
  }

  void Char(wchar_t ch) {
    if (state_.skip) return;
    Flush();
    text_ += ch;
  }

  void Flush() {
    if (pending_.empty()) return;
    text_ += DecodeCodePage(pending_, code_page_);
    pending_.clear();
  }

  void ControlWord() {
    if (pos_ >= rtf_.size()) return;
    unsigned char c = static_cast<unsigned char>(rtf_[pos_]);
    if (!std::isalpha(c)) {
      ++pos_;
      switch (c) {
        case '\'': {
          if (pos_ + 2 <= rtf_.size()) {
            std::string hex = rtf_.substr(pos_, 2);
            pos_ += 2;
            char* end = nullptr;
            long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) Byte(static_cast<char>(value));
          }
          break;
        }
        case '\\': case '{': case '}':
          if (!TakeSkip()) Char(static_cast<wchar_t>(c));
          break;
        case '~':
          if (!TakeSkip()) Char(0xA0);
          break;
        case '_':
          if (!TakeSkip()) Char(L'-');
          break;
        case '*':
          star_ = true;
          break;
        case '\r': case '\n':
          Char(L'\n');
          break;
        default:
          break;  // \- and other symbols show nothing
      }
      return;
    }
    std::string word;
    while (pos_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[pos_]))) word += rtf_[pos_++];
    bool has_param = false;
    long param = 0;
    size_t start = pos_;
    if (pos_ < rtf_.size() && (rtf_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[pos_])))) {
      ++pos_;
      while (pos_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[pos_]))) ++pos_;
      param = std::strtol(rtf_.substr(start, pos_ - start).c_str(), nullptr, 10);
      has_param = true;
    }
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
    Word(word, has_param, param);
  }

  void Word(const std::string& word, bool has_param, long param) {
    bool star = star_;
    star_ = false;
    if (SkippedDestinations().count(word) != 0 || star) {
      Flush();
      state_.skip = true;
      return;
    }
    if (word == "ansicpg" && has_param && param > 0) {
      Flush();
      code_page_ = static_cast<unsigned>(param);
    } else if (word == "uc" && has_param && param >= 0) {
      state_.uc = static_cast<int>(param);
    } else if (word == "u" && has_param) {
      long value = param < 0 ? param + 65536 : param;
      Char(static_cast<wchar_t>(value));
      skip_fallback_ = state_.uc;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      Char(L'\n');
    } else if (word == "tab") {
      Char(L'\t');
    } else if (word == "emdash") {
      Char(0x2014);
    } else if (word == "endash") {
      Char(0x2013);
    } else if (word == "bullet") {
      Char(0x2022);
    } else if (word == "lquote") {
      Char(0x2018);
    } else if (word == "rquote") {
      Char(0x2019);
    } else if (word == "ldblquote") {
      Char(0x201C);
    } else if (word == "rdblquote") {
      Char(0x201D);
    }
  }

  const std::string& rtf_;
  size_t pos_ = 0;
  State state_;
  std::vector<State> stack_;
  bool star_ = false;
  int skip_fallback_ = 0;
  unsigned code_page_ = 1252;
  std::string pending_;
  std::wstring text_;
};

}  // namespace

std::wstring RtfToText(const std::string& rtf) { return RtfReader(rtf).Read(); }

}  // namespace DuiLib
