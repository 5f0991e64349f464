// The batch interpreter: reading the file, running its lines one by one,
// jumps, conditions, the one supported pipe, and its output.
#include "batch_interpreter.h"

#include <unistd.h>

#include <vector>

#include "host_text.h"
#include "win32_codepage.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_kernel.h"

namespace win32 {

namespace {

// The label a line defines (":wait" defines "wait"), or empty.
std::wstring LabelOfLine(const std::wstring& line) {
  std::wstring text = TrimBlanks(line);
  if (text.size() < 2 || text[0] != L':' || text[1] == L':') return std::wstring();
  std::vector<std::wstring> tokens = CommandTokens(text.substr(1));
  return tokens.empty() ? std::wstring() : LowerAscii(tokens[0]);
}

// cmd's longest line, in characters.
const size_t kMaxLineLength = 8191;

bool IsBlankChar(wchar_t c) { return c == L' ' || c == L'\t'; }

// The word (a token, quotes kept) that starts at or after *pos; *pos moves
// past it and the blanks that follow. False at the end of the text.
bool NextWord(const std::wstring& text, size_t* pos, std::wstring* word) {
  size_t begin = *pos;
  while (begin < text.size() && IsBlankChar(text[begin])) ++begin;
  if (begin == text.size()) {
    *pos = begin;
    return false;
  }
  size_t end = begin;
  bool quoted = false;
  while (end < text.size() && (quoted || !IsBlankChar(text[end]))) {
    if (text[end] == L'"') quoted = !quoted;
    ++end;
  }
  *word = text.substr(begin, end - begin);
  while (end < text.size() && IsBlankChar(text[end])) ++end;
  *pos = end;
  return true;
}

bool IsDriveChange(const std::wstring& command) {
  if (command.size() != 2 || command[1] != L':') return false;
  const wchar_t c = command[0];
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

int RunBatchFile(const std::wstring& batchPath, const std::vector<std::wstring>& parameters, FILE* output,
                 FILE* errors, const BatchOptions& options) {
  BatchInterpreter interpreter(batchPath, parameters, output, errors, options);
  if (!interpreter.Load()) return 1;
  return interpreter.Run();
}

BatchInterpreter::BatchInterpreter(const std::wstring& batchPath, const std::vector<std::wstring>& parameters,
                                   FILE* output, FILE* errors, const BatchOptions& options)
    : batchPath_(batchPath),
      parameters_(parameters),
      output_(output),
      errors_(errors),
      console_(options.console),
      maxLines_(options.maxLines),
      effects_(options.effects != nullptr ? options.effects : &defaultEffects_) {
  NoteCurrentDirectory();
}

bool BatchInterpreter::Load() {
  HANDLE file = CreateFileW(batchPath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Report(L"cannot be read (error " + std::to_wstring(GetLastError()) + L")");
    return false;
  }
  std::string bytes;
  std::vector<char> buffer(64 * 1024);
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != FALSE) && got > 0)
    bytes.append(buffer.data(), got);
  const DWORD readError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    Report(L"cannot be read (error " + std::to_wstring(readError) + L")");
    return false;
  }
  std::wstring text;
  if (!bytes.empty()) {
    const int size = static_cast<int>(bytes.size());
    // cmd reads a batch file in the OEM code page, not the ANSI one.
    const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    if (length > 0) MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, &text[0], length);
  }
  lines_ = SplitBatchLines(text);
  return true;
}

int BatchInterpreter::Run() {
  size_t index = 0;
  for (size_t run = 0; index < lines_.size() && (maxLines_ == 0 || run < maxLines_); ++run) {
    lineNumber_ = index + 1;
    const Flow flow = RunLine(lines_[index]);
    if (flow.kind == Flow::kEnd) break;
    index = flow.kind == Flow::kJump ? flow.line : index + 1;
  }
  return errorLevel_;
}

BatchInterpreter::Flow BatchInterpreter::RunLine(const std::wstring& text) {
  // cmd reads a line up to a NUL character.
  const std::wstring line = text.substr(0, text.find(L'\0'));
  if (line.size() > kMaxLineLength) {
    Report(L"The input line is too long.");
    return Flow{Flow::kEnd, 0};
  }
  const std::wstring expanded = ExpandLine(line);
  if (expanded.size() > kMaxLineLength) {
    Report(L"The input line is too long.");
    return Flow{Flow::kEnd, 0};
  }
  return RunCommand(expanded, 0);
}

std::wstring BatchInterpreter::ExpandLine(const std::wstring& line) const {
  const std::wstring quotedPath = L"\"" + batchPath_ + L"\"";
  return ExpandBatchLine(line, quotedPath, parameters_,
                         [this](const std::wstring& name, std::wstring* value) { return Variable(name, value); });
}

// The environment, names compared without regard to case; CD and
// ERRORLEVEL as cmd defines them unless the environment has them.
bool BatchInterpreter::Variable(const std::wstring& name, std::wstring* value) const {
  const std::wstring wanted = LowerAscii(name);
  if (wanted.empty()) return false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::wstring text = WideFromHostUtf8(*entry);
    const size_t equals = text.find(L'=');
    if (equals == std::wstring::npos || equals == 0) continue;
    if (LowerAscii(text.substr(0, equals)) != wanted) continue;
    *value = text.substr(equals + 1);
    return true;
  }
  if (wanted == L"cd") {
    *value = CurrentDirectory();
    return true;
  }
  if (wanted == L"errorlevel") {
    *value = std::to_wstring(errorLevel_);
    return true;
  }
  return false;
}

BatchInterpreter::Flow BatchInterpreter::RunCommand(const std::wstring& line, size_t from) {
  // if [not] errorlevel N command, read in place as often as it is chained.
  size_t pos = from;
  for (;;) {
    while (pos < line.size() && IsBlankChar(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == L'@') ++pos;
    size_t after = pos;
    std::wstring word;
    if (!NextWord(line, &after, &word) || word[0] == L':') return Flow{};  // nothing, a label or a "::" remark
    const std::wstring name = LowerAscii(word);
    if (name == L"rem") return Flow{};
    if (name != L"if") break;
    const size_t conditionStart = after;
    bool negate = false;
    bool wellFormed = NextWord(line, &after, &word);
    if (wellFormed && LowerAscii(word) == L"not") {
      negate = true;
      wellFormed = NextWord(line, &after, &word);
    }
    std::wstring level;
    wellFormed = wellFormed && LowerAscii(word) == L"errorlevel" && NextWord(line, &after, &level) &&
                 level.find_first_not_of(L"0123456789") == std::wstring::npos && after < line.size();
    if (!wellFormed) {
      NotSupported(L"if " + line.substr(conditionStart));
      return Flow{};
    }
    const bool atLeast = errorLevel_ >= std::stoi(level.substr(0, 9));
    if (atLeast == negate) return Flow{};
    pos = after;
  }

  const std::wstring text = TrimBlanks(line.substr(pos));
  std::wstring word, rest;
  SplitFirstWord(text, &word, &rest);
  const std::wstring name = LowerAscii(word);

  std::vector<std::wstring> segments;
  if (!SplitPipeline(text, &segments)) {
    NotSupported(text);
    return Flow{};
  }
  if (segments.size() > 1) {
    RunPipeline(segments);
    return Flow{};
  }
  std::wstring command = text;
  Redirections redirections;
  std::wstring problem;
  if (!TakeRedirections(&command, &redirections, &problem)) {
    Report(L"redirection not supported here: " + problem);
    return Flow{};
  }
  command = TrimBlanks(command);
  if (name == L"goto") return RunGoto(CommandTokens(command));
  RunSimple(command, redirections);
  return Flow{};
}

BatchInterpreter::Flow BatchInterpreter::RunGoto(const std::vector<std::wstring>& tokens) {
  if (tokens.size() < 2) {
    Report(L"The syntax of the command is incorrect: goto");
    return Flow{Flow::kEnd, 0};
  }
  std::wstring label = LowerAscii(tokens[1]);
  if (!label.empty() && label[0] == L':') label.erase(0, 1);
  if (label == L"eof") return Flow{Flow::kEnd, 0};
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (LabelOfLine(lines_[i]) == label) return Flow{Flow::kJump, i + 1};
  }
  Report(L"The system cannot find the batch label specified - " + tokens[1]);
  return Flow{Flow::kEnd, 0};
}

// tasklist ... | find ...: the only pipe the interpreter knows.
void BatchInterpreter::RunPipeline(const std::vector<std::wstring>& segments) {
  std::wstring whole;
  for (size_t i = 0; i < segments.size(); ++i) whole += (i ? L"|" : L"") + segments[i];
  if (segments.size() != 2) {
    NotSupported(TrimBlanks(whole));
    return;
  }
  std::wstring producer = segments[0], consumer = segments[1], problem;
  Redirections producerRedirections, consumerRedirections;
  if (!TakeRedirections(&producer, &producerRedirections, &problem) ||
      !TakeRedirections(&consumer, &consumerRedirections, &problem)) {
    Report(L"redirection not supported here: " + problem);
    return;
  }
  const std::vector<std::wstring> producerTokens = CommandTokens(producer);
  const std::vector<std::wstring> consumerTokens = CommandTokens(consumer);
  std::vector<std::wstring> list;
  if (producerTokens.empty() || consumerTokens.empty() || LowerAscii(producerTokens[0]) != L"tasklist" ||
      LowerAscii(consumerTokens[0]) != L"find" || !TaskList(producerTokens, &list)) {
    NotSupported(TrimBlanks(whole));
    return;
  }
  Find(consumerTokens, list, consumerRedirections);
}

void BatchInterpreter::RunSimple(const std::wstring& command, const Redirections& redirections) {
  if (command.empty()) return;
  if (command[0] == L'"') {
    StartProgram(command, redirections);
    return;
  }
  if (IsDriveChange(command)) {
    ChangeDrive(command[0], redirections);
    return;
  }
  std::wstring word, rest;
  SplitFirstWord(command, &word, &rest);
  const std::wstring name = LowerAscii(word);
  const std::vector<std::wstring> tokens = CommandTokens(command);
  if (name == L"ping") {
    Ping(tokens);
  } else if (name == L"copy") {
    Copy(tokens, redirections);
  } else if (name == L"move") {
    Move(tokens, redirections);
  } else if (name == L"start") {
    Start(rest, redirections);
  } else if (name == L"rd" || name == L"rmdir") {
    RemoveDir(tokens, redirections);
  } else if (name == L"del" || name == L"erase") {
    Delete(tokens, redirections);
  } else if (name == L"cd" || name == L"chdir") {
    ChangeDir(rest, redirections);
  } else if (name == L"pause") {
    Pause(redirections);
  } else if (name == L"tasklist") {
    std::vector<std::wstring> list;
    if (!TaskList(tokens, &list)) {
      NotSupported(command);
      return;
    }
    for (const std::wstring& line : list) Print(redirections, line);
  } else if (name == L"find") {
    NotSupported(command);  // reads its input from a pipe only
  } else {
    Report(L"'" + word + L"' is not recognized as an internal or external command, operable program or batch file.");
    errorLevel_ = 9009;
  }
}

void BatchInterpreter::NoteCurrentDirectory() {
  const std::wstring current = CurrentDirectory();
  if (current.size() < 2 || current[1] != L':') return;
  wchar_t letter = current[0];
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  drive_ = letter;
  driveDirectories_[letter] = current;
}

std::wstring BatchInterpreter::CurrentDirectory() const {
  std::vector<wchar_t> buffer(4096);
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), length);
}

void BatchInterpreter::Print(const Redirections& redirections, const std::wstring& text) {
  if (redirections.outputToNul) return;
  std::fputs((HostUtf8(text) + "\n").c_str(), output_);
  std::fflush(output_);
}

void BatchInterpreter::Fail(const Redirections& redirections, const std::wstring& message) {
  if (!redirections.errorsToNul) Report(message);
}

void BatchInterpreter::Report(const std::wstring& message) {
  std::string where = HostUtf8(batchPath_);
  if (lineNumber_ > 0) where += " line " + std::to_string(lineNumber_);
  std::fputs((where + ": " + HostUtf8(message) + "\n").c_str(), errors_);
  std::fflush(errors_);
}

void BatchInterpreter::NotSupported(const std::wstring& command) { Report(L"not supported here: " + command); }

}  // namespace win32
