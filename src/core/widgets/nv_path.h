#pragma once

#include <QPainterPath>
#include <QString>

#include <stdexcept>

namespace navira {

// Malformed path text: an unsupported command letter or a malformed number.
class NvPathFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Parses SVG-style path text (M L H V C S Q Z, upper case absolute, lower case relative;
// separators are space, comma and line feed only). Throws NvPathFormatError.
QPainterPath nvParsePath(const QString &text);

// The parsed path of `text` from the process-wide cache; parsed once on a miss. A text that
// fails to parse is not cached, so the error recurs. UI thread only. The returned reference
// stays valid for the life of the process.
const QPainterPath &nvPath(const QString &text);

}  // namespace navira
