#include "plugins/support/dialog_inputs.h"

#include "common/text_conversion.h"

#include <algorithm>
#include <cctype>

namespace navira::plugins {

namespace {

bool isPlainExtension(const std::string &extension)
{
    return !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return text;
}

}  // namespace

bool IsLaunchableUrl(const std::string &url)
{
    // Whitespace and control characters would split the address for the shell.
    if (std::any_of(
            url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return false;
    }
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    const std::string scheme = lowerAscii(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    const size_t authorityStart = schemeEnd + 3;
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(
        authorityStart,
        authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return !host.empty();
}

std::vector<FileTypeFilter> FileDialogFilters(const Json &arguments)
{
    const auto groups = arguments.find("acceptedTypeGroups");
    if (groups == arguments.end() || !groups->is_array()) {
        return {};
    }
    std::vector<FileTypeFilter> filters;
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            throw PluginError(kErrorInvalidArgument, "a file type group is not an object");
        }
        std::wstring pattern;
        for (const Json &extension : group.value("extensions", Json::array())) {
            const std::string text = extension.is_string() ? extension.get<std::string>() : "";
            if (!isPlainExtension(text)) {
                throw PluginError(kErrorInvalidArgument,
                                  "a file type extension is not plain letters");
            }
            pattern += (pattern.empty() ? L"*." : L";*.") + host::Utf8ToUtf16(text);
        }
        const Json label = group.value("label", Json(""));
        filters.push_back({host::Utf8ToUtf16(label.is_string() ? label.get<std::string>() : ""),
                           pattern.empty() ? L"*" : pattern});
    }
    return filters;
}

}  // namespace navira::plugins
