#pragma once

// The memory budget of a document parsed from an answer that came from outside.

#include "foundation/json/json.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string_view>

namespace navira::json {

// A document takes many times its text in memory, and a text of tiny values ("[[],[],...") far
// more than one of records. Answers from outside may take at most this many bytes of document
// per byte of text (records take about five), and any answer this much.
inline constexpr std::size_t kMaxDocumentBytesPerTextByte = 8;
inline constexpr std::size_t kMinDocumentBudget = 4 * 1024 * 1024;
// More members than any answer's object holds; the library inserts each member of an object
// after a search of those before it, so a larger one costs time by their square.
inline constexpr std::size_t kMaxObjectMembers = 10'000;
// What the parsed document of `text` would take in memory, estimated in one pass over the text
// (the values, members, containers and long strings it holds) without building it; the largest
// size for an object with more than kMaxObjectMembers members.
std::size_t estimatedDocumentBytes(std::string_view text);
// tryParse for an answer from outside: nothing, too, when its document would take more than
// the budget above, refused before anything is built.
std::optional<Json> tryParseAnswer(const QByteArray &text);

}  // namespace navira::json
