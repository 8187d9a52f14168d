/*
 * SVG-like path text is parsed and the result compared as text, so a failing case shows which
 * element differs. Tables cover the accepted grammar and the error messages, and a further test
 * checks that the cache returns one object per text and remembers no failures. The last test feeds
 * thousands of generated and damaged texts to the parser, where the only permitted outcomes are a
 * path or NvPathFormatError.
 */
#include "core/widgets/nv_path.h"
#include "core/widgets/nv_glyphs.h"

#include <gtest/gtest.h>

#include <random>

namespace navira {
namespace {

// A compact text form of a parsed path: M, L and C (with its three points), rounded to 3 places.
std::string describe(const QPainterPath &path)
{
    std::string out;
    // Qt also calls a path empty when it holds nothing but a single move, so such a text would be
    // described as "" too.
    if (path.isEmpty())
        return out;
    const auto num = [](double v) {
        QString s = QString::number(std::round(v * 1000) / 1000, 'g', 10);
        // A tiny negative such as -0.0001 rounds to minus zero, which would print as "-0" and fail
        // against "0".
        return s == QStringLiteral("-0") ? std::string("0") : s.toStdString();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        // Qt stores a cubic as one CurveTo element followed by two data elements. The data
        // elements get an empty tag, which gives "C1,1 2,2 3,3".
        const char *tag = e.type == QPainterPath::MoveToElement    ? "M"
                          : e.type == QPainterPath::LineToElement  ? "L"
                          : e.type == QPainterPath::CurveToElement ? "C"
                                                                   : "";
        if (!out.empty())
            out += ' ';
        out += tag + num(e.x) + "," + num(e.y);
    }
    return out;
}

struct ParseCase
{
    const char *name;
    const char *text;
    const char *expected;
};

// Relative numbers add to the current point: in the first row 6.5 + 11 = 17.5, and the second m
// moves by 0,-11 from there to 17.5,6.5. A quadratic is stored as a cubic, with controls two
// thirds of the way to its own control point: for q1 1 2 0 these are 0.667,0.667 and 1.333,0.667.
const ParseCase kParseCases[] = {
    {"two segments, second m relative to the end of the first",
     "m6.5 6.5 11 11m0-11-11 11",
     "M6.5,6.5 L17.5,17.5 M17.5,6.5 L6.5,17.5"},
    {"packed decimals make a diamond",
     "m12 14.85.75.75-.75.75-.75-.75z",
     "M12,14.85 L12.75,15.6 L12,16.35 L11.25,15.6 L12,14.85"},
    {"absolute lines, H and V", "M1 2L3 4H10V20h-2v-3", "M1,2 L3,4 L10,4 L10,20 L8,20 L8,17"},
    {"comma and line feed separate", "M1,2\nL3,4", "M1,2 L3,4"},
    {"z returns to the subpath start for a relative command",
     "M5 5l4 0l0 4zl1 1",
     "M5,5 L9,5 L9,9 L5,5 M5,5 L6,6"},
    {"s after c reflects the second control point",
     "M0 0c1 1 2 2 3 3s4 4 5 5",
     "M0,0 C1,1 2,2 3,3 C4,4 7,7 8,8"},
    {"s after l starts from the current point", "M0 0l2 0s1 1 2 2", "M0,0 L2,0 C2,0 3,1 4,2"},
    {"s after q starts from the current point",
     "M0 0q1 1 2 0s1 1 2 2",
     "M0,0 C0.667,0.667 1.333,0.667 2,0 C2,0 3,1 4,2"},
    {"repeated C numbers continue the command",
     "M0 0C1 1 2 2 3 3 4 4 5 5 6 6",
     "M0,0 C1,1 2,2 3,3 C4,4 5,5 6,6"},
    {"second dot starts a new number", "M1.5.5 2 2", "M1.5,0.5 L2,2"},
    {"minus starts a new number", "M1-2L3-4", "M1,-2 L3,-4"},
    {"exponent forms", "M1e-2 1E+2L2e1 0", "M0.01,100 L20,0"},
    {"plus sign", "M+1 +2L+3 4", "M1,2 L3,4"},
    {"empty text", "", ""},
    {"only separators", " ,\n", ""},
};

TEST(NvPathTest, Grammar)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(nvParsePath(QString::fromUtf8(c.text))), c.expected);
    }
}

struct ErrorCase
{
    const char *name;
    const char *text;
    const char *message;  // exact, or a prefix when it ends with "..."
};

// Only space, comma and line feed separate. Where a number stands in place of a command, the
// message has an empty command and so two spaces in a row. After z a number cannot repeat the
// command, because z takes none and would consume nothing.
const ErrorCase kErrorCases[] = {
    {"arc command", "M0 0A1 1 0 0 1 2 2", "Unsupported path command A in M0 0A1 1 0 0 1 2 2"},
    {"smooth quadratic", "M0 0T1 1", "Unsupported path command T in M0 0T1 1"},
    {"number before any command", "1 2", "Unsupported path command  in 1 2"},
    {"exponent at the very end leaves e as a command",
     "M1 1e",
     "Unsupported path command e in M1 1e"},
    {"tab is not a separator", "M1\t2", "Invalid number..."},
    {"carriage return is not a separator",
     "M1 2\rL3 4",
     "Unsupported path command \r in M1 2\rL3 4"},
    {"missing number", "M1", "Invalid number..."},
    {"sign without digits", "M- 1", "Invalid number..."},
    {"lone dot", "M. 1", "Invalid number..."},
    {"exponent without digits", "M1e-x 2", "Invalid number..."},
    {"number after z never loops", "M0 0z5", "Unsupported path command  in M0 0z5"},
    {"overflowing number", "M1e999 0", "Invalid number..."},
    {"persian digit is no number", "M۱ 2", "Invalid number..."},
    {"persian digit is no command either", "M1 2۱", "Unsupported path command ۱ in M1 2۱"},
};

TEST(NvPathTest, MalformedTextFailsWithItsMessage)
{
    for (const ErrorCase &c : kErrorCases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        try {
            nvParsePath(text);
            // Reached only when the parser returned without throwing.
            ADD_FAILURE() << "parsed";
        } catch (const NvPathFormatError &e) {
            const std::string expected = c.message;
            const std::string actual = e.what();
            // "Invalid number..." loses its dots and must then stand at position 0 of the real
            // message; the remaining rows compare the whole text.
            if (expected.size() > 3 && expected.ends_with("..."))
                EXPECT_EQ(actual.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << actual;
            else
                EXPECT_EQ(actual, QString::fromUtf8(c.message).toStdString());
        }
    }
}

TEST(NvPathTest, CacheReturnsTheSameObjectAndKeepsNoFailures)
{
    const QString text = QStringLiteral("M1 1L5 5");
    const QPainterPath &a = nvPath(text);
    const QPainterPath &b = nvPath(text);
    EXPECT_EQ(&a, &b);
    const QString bad = QStringLiteral("M1 1A2 2");
    // The second round would behave differently if the first had left an entry in the cache.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(nvPath(bad), NvPathFormatError);
}

// Random texts and mutations of real glyph paths: every one either parses or fails with the
// format error; nothing crashes or hangs (AddressSanitizer watches the reads).
TEST(NvPathTest, RandomisedInputsNeverCrash)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20261214);
    const std::string alphabet = "MmLlHhVvCcSsQqZzAaTtEe0123456789+-.,  \n\t\r";
    const auto &catalogue = nvGlyphCatalogue();
    std::vector<QString> seeds;
    for (const NvGlyph &g : catalogue) {
        for (const NvEl &e : g.elements)
            seeds.push_back(e.path);
    }
    int parsed = 0, failed = 0;
    for (int i = 0; i < 6000; ++i) {
        QString text;
        // Even rounds build up to 39 random characters, which mostly fail early; odd rounds damage
        // a real path with one to four edits and so get deeper into the parser.
        if (i % 2 == 0) {
            const int len = int(rng() % 40);
            for (int k = 0; k < len; ++k)
                text += QChar(alphabet[rng() % alphabet.size()]);
        } else {
            text = seeds[rng() % seeds.size()];
            const int edits = 1 + int(rng() % 4);
            // Removals can use up a short text, and a remainder by its size would then divide by
            // zero.
            for (int k = 0; k < edits && !text.isEmpty(); ++k) {
                const qsizetype at = qsizetype(rng() % size_t(text.size()));
                switch (rng() % 3) {
                    case 0:
                        text.remove(at, 1);
                        break;
                    case 1:
                        text.insert(at, QChar(alphabet[rng() % alphabet.size()]));
                        break;
                    default:
                        text[at] = QChar(alphabet[rng() % alphabet.size()]);
                }
            }
        }
        try {
            nvParsePath(text);
            ++parsed;
        } catch (const NvPathFormatError &) {
            ++failed;
        }
    }
    // Guards the generator: if nearly all texts went one way, the test would pass while exercising
    // little of the parser.
    EXPECT_GT(parsed, 100);
    EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace navira
