#include "foundation/json/answer_budget.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace navira::json {

std::size_t estimatedDocumentBytes(std::string_view text)
{
    // The library's own layout, measured at the peak of a parse: a value is 16 bytes in its
    // array and a member a 32-byte key beside it, in vectors that grow by doubling (the old and
    // the new buffer both held while they grow); every array, object and string longer than the
    // small-string buffer is one more allocation, and a string grows as it is read.
    constexpr std::size_t kElement = 32;
    constexpr std::size_t kMember = 80;
    constexpr std::size_t kContainer = 48;
    constexpr std::size_t kAllocation = 16;
    constexpr std::size_t kInlineString = 15;
    std::size_t total = sizeof(Json);
    // Whether each open container is an array, and whether it still waits for its first value;
    // the members of each open object.
    std::vector<bool> inArray;
    std::vector<std::size_t> members;
    bool awaitingFirst = false;
    bool inString = false;
    bool escaped = false;
    std::size_t stringStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                const std::size_t length = i - stringStart;
                if (length > kInlineString)
                    total += length * 3 / 2 + 1 + kAllocation;
            }
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (awaitingFirst) {
            awaitingFirst = false;
            if (c != ']' && c != '}' && !inArray.empty() && inArray.back())
                total += kElement;
        }
        switch (c) {
            case '"':
                inString = true;
                stringStart = i + 1;
                break;
            case '[':
            case '{':
                total += kContainer;
                inArray.push_back(c == '[');
                members.push_back(0);
                awaitingFirst = true;
                break;
            case ']':
            case '}':
                if (!inArray.empty()) {
                    inArray.pop_back();
                    members.pop_back();
                }
                break;
            case ',':
                if (!inArray.empty() && inArray.back())
                    total += kElement;
                break;
            case ':':
                total += kMember;
                // Each member is inserted after a search of those before it.
                if (!members.empty() && ++members.back() > kMaxObjectMembers)
                    return std::numeric_limits<std::size_t>::max();
                break;
            default:
                break;
        }
    }
    return total;
}

std::optional<Json> tryParseAnswer(const QByteArray &text)
{
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    const std::size_t budget
        = std::max(kMinDocumentBudget, view.size() * kMaxDocumentBytesPerTextByte);
    if (estimatedDocumentBytes(view) > budget)
        return std::nullopt;
    return tryParse(view);
}

}  // namespace navira::json
