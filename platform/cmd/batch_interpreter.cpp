// The batch interpreter: reading the file, running its lines one by one,
// jumps, conditions, the one supported pipe, and its output.
#include "batch_interpreter.h"

#include <unistd.h>

#include <cstring>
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
// More bytes than any code page needs for that many characters.
const size_t kMaxLineBytes = kMaxLineLength * 4;

// The batch file opened for one read: its lines from a byte offset on, as
// cmd reads them. A line ends at LF (a CR before it dropped), its text at a
// NUL; it is read in the OEM code page.
class BatchFileLines {
 public:
  BatchFileLines(const std::wstring& path, unsigned long long offset) : offset_(offset) {
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
      error_ = GetLastError();
      return;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN)) error_ = GetLastError();
  }
  ~BatchFileLines() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  BatchFileLines(const BatchFileLines&) = delete;
  BatchFileLines& operator=(const BatchFileLines&) = delete;

  // The Windows error of opening or reading the file; 0 when none.
  DWORD Error() const { return error_; }
  // Where the next line starts.
  unsigned long long Offset() const { return offset_; }

  // The next line; *tooLong when it has more than kMaxLineLength characters
  // (its text is then left empty). False at the end of the file or on an
  // error.
  bool Next(std::wstring* text, bool* tooLong) {
    text->clear();
    *tooLong = false;
    if (error_ != 0) return false;
    std::string bytes;
    bool any = false, cut = false;
    for (;;) {
      if (begin_ == end_ && !Fill()) {
        if (!any) return false;
        break;
      }
      any = true;
      const char* start = buffer_.data() + begin_;
      const size_t available = end_ - begin_;
      const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
      const size_t part = lineFeed != nullptr ? static_cast<size_t>(lineFeed - start) : available;
      if (!cut && !*tooLong) {
        const char* nul = static_cast<const char*>(std::memchr(start, '\0', part));
        bytes.append(start, nul != nullptr ? static_cast<size_t>(nul - start) : part);
        cut = nul != nullptr;
        if (bytes.size() > kMaxLineBytes) {
          *tooLong = true;
          bytes.clear();
        }
      }
      const size_t consumed = part + (lineFeed != nullptr ? 1 : 0);
      begin_ += consumed;
      offset_ += consumed;
      if (lineFeed != nullptr) break;
    }
    if (*tooLong) return true;
    if (!cut && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    if (!bytes.empty()) {
      const int size = static_cast<int>(bytes.size());
      const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
      text->resize(static_cast<size_t>(length > 0 ? length : 0));
      if (length > 0) MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, &(*text)[0], length);
    }
    if (text->size() > kMaxLineLength) {
      *tooLong = true;
      text->clear();
    }
    return true;
  }

 private:
  bool Fill() {
    DWORD got = 0;
    if (!ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) {
      error_ = GetLastError();
      return false;
    }
    begin_ = 0;
    end_ = got;
    return got > 0;
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  unsigned long long offset_;
  std::vector<char> buffer_ = std::vector<char>(16 * 1024);
  size_t begin_ = 0, end_ = 0;
};

bool IsFileGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The batch's full path, so that a cd in the batch does not lose it.
std::wstring FullBatchPath(const std::wstring& path, const std::wstring& current) {
  auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.empty() || current.size() < 2 || current[1] != L':') return path;
  if (path.size() >= 2 && path[1] == L':') {
    if (path.size() >= 3 && isSeparator(path[2])) return path;  // C:\x.bat
    if (LowerAscii(path.substr(0, 1)) != LowerAscii(current.substr(0, 1))) return path;
    return current + (isSeparator(current.back()) ? L"" : L"\\") + path.substr(2);  // C:x.bat
  }
  if (isSeparator(path[0])) return path.size() >= 2 && isSeparator(path[1]) ? path : current.substr(0, 2) + path;
  return current + (isSeparator(current.back()) ? L"" : L"\\") + path;
}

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
  if (!interpreter.Open()) return 1;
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

bool BatchInterpreter::Open() {
  filePath_ = FullBatchPath(batchPath_, CurrentDirectory());
  HANDLE file = CreateFileW(filePath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ReportOnFile(L"cannot be read (error " + std::to_wstring(GetLastError()) + L")");
    return false;
  }
  CloseHandle(file);
  return true;
}

int BatchInterpreter::Run() {
  std::wstring line;
  for (size_t run = 0; (maxLines_ == 0 || run < maxLines_) && ReadLine(&line); ++run) {
    const Flow flow = RunLine(line);
    if (flow.kind == Flow::kEnd) break;
    if (flow.kind == Flow::kJump) {
      offset_ = flow.offset;
      lineNumber_ = flow.lineNumber;
    }
  }
  return errorLevel_;
}

// As cmd does: the file opened again for every line, read from where the
// line before ended.
bool BatchInterpreter::ReadLine(std::wstring* line) {
  BatchFileLines lines(filePath_, offset_);
  bool tooLong = false;
  const bool read = lines.Next(line, &tooLong);
  if (IsFileGone(lines.Error())) {
    ReportOnFile(L"The batch file cannot be found.");
    return false;
  }
  if (lines.Error() != 0) {
    ReportOnFile(L"cannot be read (error " + std::to_wstring(lines.Error()) + L")");
    return false;
  }
  if (!read) return false;  // the end of the file, or a file now shorter than the offset
  ++lineNumber_;
  offset_ = lines.Offset();
  if (tooLong) {
    Report(L"The input line is too long.");
    return false;
  }
  return true;
}

BatchInterpreter::Flow BatchInterpreter::RunLine(const std::wstring& line) {
  const std::wstring expanded = ExpandLine(line);
  if (expanded.size() > kMaxLineLength) {
    Report(L"The input line is too long.");
    return Flow{Flow::kEnd};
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
    return Flow{Flow::kEnd};
  }
  std::wstring label = LowerAscii(tokens[1]);
  if (!label.empty() && label[0] == L':') label.erase(0, 1);
  if (label == L"eof") return Flow{Flow::kEnd};
  // As cmd searches: from the line after the goto to the end of the file,
  // then from its start up to the goto.
  std::wstring text;
  bool tooLong = false;
  BatchFileLines onward(filePath_, offset_);
  for (size_t number = lineNumber_ + 1; onward.Next(&text, &tooLong); ++number) {
    if (!tooLong && LabelOfLine(text) == label) return Flow{Flow::kJump, onward.Offset(), number};
  }
  BatchFileLines fromStart(filePath_, 0);
  for (size_t number = 1; fromStart.Offset() < offset_ && fromStart.Next(&text, &tooLong); ++number) {
    if (!tooLong && LabelOfLine(text) == label) return Flow{Flow::kJump, fromStart.Offset(), number};
  }
  if (IsFileGone(onward.Error()) || IsFileGone(fromStart.Error())) {
    ReportOnFile(L"The batch file cannot be found.");
    return Flow{Flow::kEnd};
  }
  Report(L"The system cannot find the batch label specified - " + tokens[1]);
  return Flow{Flow::kEnd};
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

void BatchInterpreter::ReportOnFile(const std::wstring& message) {
  std::fputs((HostUtf8(batchPath_) + ": " + HostUtf8(message) + "\n").c_str(), errors_);
  std::fflush(errors_);
}

void BatchInterpreter::NotSupported(const std::wstring& command) { Report(L"not supported here: " + command); }

}  // namespace win32
