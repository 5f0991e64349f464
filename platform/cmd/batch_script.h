// The text side of the batch-file interpreter: argument expansion,
// command words, pipes and redirections, the way cmd reads them. Nothing
// here touches files or processes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win32 {

// The percent expansion cmd makes on every line of a batch file: %0 (the
// batch path as started, quoted), %1 to %9 (the batch's parameters, empty
// when missing), %* (all parameters), %% (a percent sign), %NAME% (the
// variable's value from `variable`; an undefined one expands to nothing),
// and a lone percent sign with no closing one is dropped.
std::wstring ExpandBatchLine(const std::wstring& line, const std::wstring& batchArgument,
                             const std::vector<std::wstring>& parameters,
                             const std::function<bool(const std::wstring& name, std::wstring* value)>& variable);

// Blanks and tabs removed at both ends.
std::wstring TrimBlanks(const std::wstring& text);

// The text split at blanks outside double quotes; the quotes stay in the
// tokens ("C:\a b" is one token, quotes included).
std::vector<std::wstring> CommandTokens(const std::wstring& text);

// Splits off the first word (a token as above) of the text; *rest is what
// follows it, without the blanks in between. False when the text is blank.
bool SplitFirstWord(const std::wstring& text, std::wstring* word, std::wstring* rest);

// A token without its double quotes.
std::wstring Unquoted(const std::wstring& token);

// Lower-case copy (ASCII letters only), for command words and switches.
std::wstring LowerAscii(const std::wstring& text);

// The text split at the pipe signs outside double quotes. False when the
// line chains commands in a way not supported here ("||", "&", "&&").
bool SplitPipeline(const std::wstring& text, std::vector<std::wstring>* segments);

// Redirections of one command, taken out of its text.
struct Redirections {
  bool outputToNul = false;  // ">nul", "1>nul", ">>nul"
  bool errorsToNul = false;  // "2>nul", or "2>&1" after ">nul"
};

// Takes the redirections out of a command's text (outside quotes). A digit
// right before ">" names the stream only when it starts a word, so the "0"
// of "127.0>nul" stays with the address. Only the null device ("nul") and
// "2>&1" / "1>&2" are supported: false, with the redirection in *problem,
// for anything else.
bool TakeRedirections(std::wstring* text, Redirections* redirections, std::wstring* problem);

}  // namespace win32
