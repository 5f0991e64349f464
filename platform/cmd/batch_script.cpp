// Reading batch-file text as cmd does: %-arguments, words, pipes and
// redirections.
#include "batch_script.h"

namespace win32 {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::wstring ExpandBatchLine(const std::wstring& line, const std::wstring& batchArgument,
                             const std::vector<std::wstring>& parameters,
                             const std::function<bool(const std::wstring& name, std::wstring* value)>& variable) {
  std::wstring out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != L'%') {
      out += line[i];
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone percent sign at the end
    const wchar_t next = line[i + 1];
    if (next == L'%') {
      out += L'%';
      ++i;
    } else if (next == L'0') {
      out += batchArgument;
      ++i;
    } else if (next >= L'1' && next <= L'9') {
      const size_t index = static_cast<size_t>(next - L'1');
      if (index < parameters.size()) out += parameters[index];
      ++i;
    } else if (next == L'*') {
      for (size_t p = 0; p < parameters.size(); ++p) {
        if (p > 0) out += L' ';
        out += parameters[p];
      }
      ++i;
    } else {
      const size_t close = line.find(L'%', i + 1);
      if (close == std::wstring::npos) continue;  // no closing sign: the percent sign is dropped
      std::wstring value;
      if (variable && variable(line.substr(i + 1, close - i - 1), &value)) out += value;
      i = close;
    }
  }
  return out;
}

std::wstring TrimBlanks(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::wstring> CommandTokens(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  std::wstring token;
  bool quoted = false, any = false;
  for (wchar_t c : text) {
    if (c == L'"') quoted = !quoted;
    if (!quoted && IsBlank(c)) {
      if (any) tokens.push_back(token);
      token.clear();
      any = false;
      continue;
    }
    token += c;
    any = true;
  }
  if (any) tokens.push_back(token);
  return tokens;
}

bool SplitFirstWord(const std::wstring& text, std::wstring* word, std::wstring* rest) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  if (begin == text.size()) return false;
  size_t end = begin;
  bool quoted = false;
  while (end < text.size() && (quoted || !IsBlank(text[end]))) {
    if (text[end] == L'"') quoted = !quoted;
    ++end;
  }
  *word = text.substr(begin, end - begin);
  while (end < text.size() && IsBlank(text[end])) ++end;
  *rest = text.substr(end);
  return true;
}

std::wstring Unquoted(const std::wstring& token) {
  std::wstring out;
  for (wchar_t c : token) {
    if (c != L'"') out += c;
  }
  return out;
}

std::wstring LowerAscii(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

bool SplitPipeline(const std::wstring& text, std::vector<std::wstring>* segments) {
  segments->clear();
  std::wstring segment;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'"') quoted = !quoted;
    if (!quoted && c == L'&' && (i == 0 || text[i - 1] != L'>')) return false;  // "&", "&&"
    if (!quoted && c == L'|') {
      if (i + 1 < text.size() && text[i + 1] == L'|') return false;  // "||"
      segments->push_back(segment);
      segment.clear();
      continue;
    }
    segment += c;
  }
  segments->push_back(segment);
  return true;
}

bool TakeRedirections(std::wstring* text, Redirections* redirections, std::wstring* problem) {
  const std::wstring& in = *text;
  std::wstring out;
  bool quoted = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const wchar_t c = in[i];
    if (c == L'"') quoted = !quoted;
    if (quoted || (c != L'>' && c != L'<')) {
      out += c;
      continue;
    }
    // The stream: a digit that starts a word right before the sign.
    wchar_t stream = c == L'<' ? L'0' : L'1';
    size_t begin = i;
    if (c == L'>' && !out.empty() && (out.back() == L'1' || out.back() == L'2') &&
        (out.size() == 1 || IsBlank(out[out.size() - 2]))) {
      stream = out.back();
      out.pop_back();
      --begin;
    }
    size_t j = i + 1;
    if (c == L'>' && j < in.size() && in[j] == L'>') ++j;  // append: same for the null device
    while (j < in.size() && IsBlank(in[j])) ++j;
    size_t targetEnd = j;
    while (targetEnd < in.size() && !IsBlank(in[targetEnd]) && in[targetEnd] != L'>' && in[targetEnd] != L'<' &&
           in[targetEnd] != L'|') {
      ++targetEnd;
    }
    const std::wstring target = LowerAscii(in.substr(j, targetEnd - j));
    if (target == L"nul" || target == L"nul:") {
      if (stream == L'1') redirections->outputToNul = true;
      if (stream == L'2') redirections->errorsToNul = true;
    } else if (stream == L'2' && target == L"&1") {
      redirections->errorsToNul = redirections->outputToNul;
    } else if (stream == L'1' && target == L"&2") {
      redirections->outputToNul = redirections->errorsToNul;
    } else {
      *problem = in.substr(begin, targetEnd - begin);
      return false;
    }
    i = targetEnd - 1;
  }
  *text = out;
  return true;
}

}  // namespace win32
