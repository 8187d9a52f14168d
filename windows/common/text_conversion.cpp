/*
 * Converts between UTF-16 and UTF-8 with the Windows code page functions, in two passes: the first
 * call measures, the second fills a string of that size. Invalid input makes the first call return
 * 0, which ends in an empty string instead of replacement characters.
 */
#include "common/text_conversion.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace navira::host {

std::string Utf16ToUtf8(const wchar_t *text)
{
    if (!text) {
        return {};
    }
    const int length = static_cast<int>(wcsnlen(text, 0x7FFF));
    // With an explicit length no terminator is counted, so `size` is exactly the length of the
    // result.
    const int size = WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::string converted(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(
            CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), size, nullptr, nullptr)
        == 0) {
        return {};
    }
    return converted;
}

std::string Utf16ToUtf8(const std::wstring &text)
{
    // Goes through the pointer overload, so the text also ends at its first embedded null.
    return Utf16ToUtf8(text.c_str());
}

std::wstring Utf8ToUtf16(const std::string &text)
{
    // The API treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size
        = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring converted(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(
            CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, converted.data(), size)
        == 0) {
        return {};
    }
    return converted;
}

std::vector<std::string> ReadCommandLineArguments()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        return {};
    }
    std::vector<std::string> converted;
    for (int i = 1; i < count; ++i) {
        converted.push_back(Utf16ToUtf8(arguments[i]));
    }
    // The pointers and their texts are one block, freed with a single call once all are converted.
    LocalFree(arguments);
    return converted;
}

}  // namespace navira::host
