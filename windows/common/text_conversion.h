#pragma once

#include <string>
#include <vector>

namespace navira::host {

// UTF-8 of a UTF-16 text of at most 32767 units (longer text is cut there). No text, and text
// that is not valid UTF-16 (an unpaired surrogate), give an empty string.
std::string Utf16ToUtf8(const wchar_t *text);
std::string Utf16ToUtf8(const std::wstring &text);
// UTF-16 of a UTF-8 text; text that is not valid UTF-8 gives an empty string.
std::wstring Utf8ToUtf16(const std::string &text);

// The process's command-line arguments without the program name, as UTF-8: exactly one entry
// per argument (an argument that is not valid UTF-16 becomes an empty string in its place).
std::vector<std::string> ReadCommandLineArguments();

}  // namespace navira::host
