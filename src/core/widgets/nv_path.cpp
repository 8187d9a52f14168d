/*
 * Turns SVG-style path text into a QPainterPath in a single pass. PathReader::parse() picks the
 * command in force, apply() reads its numbers and extends the path, and the value apply() returns
 * tells parse() which command a bare number repeats. The current point, the subpath start and the
 * last cubic control point carry over between commands. nvParsePath does this work at each call,
 * while nvPath keeps the results in one unlocked map.
 */
#include "core/widgets/nv_path.h"

#include <cmath>
#include <unordered_map>

namespace navira {

namespace {

// Other white space, such as a tab, is taken for a command letter and makes apply() throw.
bool isPathSeparator(QChar c)
{
    return c == u' ' || c == u',' || c == u'\n';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool startsNumber(QChar c)
{
    return isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.';
}

// Keeps a reference to the text, which must outlive the reader. Position and path are not reset,
// so one reader serves one parse.
class PathReader
{
public:
    explicit PathReader(const QString &text) : m_text(text) {}

    QPainterPath parse()
    {
        // Overlapping subpaths of a filled shape add up (non-zero winding), as in SVG.
        m_path.setFillRule(Qt::WindingFill);
        QChar command;
        bool haveCommand = false;
        for (;;) {
            skipSeparators();
            if (m_pos >= m_text.size())
                break;
            const QChar c = m_text.at(m_pos);
            if (startsNumber(c)) {
                // A repeat needs a command that takes numbers; a stray number after Z (or
                // before any command) would otherwise never be consumed.
                if (!haveCommand || command == u'Z' || command == u'z')
                    unsupported(QString());
            } else {
                // The letter is consumed unchecked; apply() rejects the ones it does not know.
                command = c;
                haveCommand = true;
                ++m_pos;
            }
            command = apply(command);
        }
        return m_path;
    }

private:
    [[noreturn]] void unsupported(const QString &letter) const
    {
        throw NvPathFormatError(
            QStringLiteral("Unsupported path command %1 in %2").arg(letter, m_text).toStdString());
    }

    void skipSeparators()
    {
        while (m_pos < m_text.size() && isPathSeparator(m_text.at(m_pos)))
            ++m_pos;
    }

    // Reads the longest number at the current position. A sign or a second dot ends it, so no
    // separator is needed: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and .5.
    double number()
    {
        skipSeparators();
        const qsizetype start = m_pos;
        const qsizetype n = m_text.size();
        if (m_pos < n && (m_text.at(m_pos) == u'-' || m_text.at(m_pos) == u'+'))
            ++m_pos;
        bool dot = false;
        while (m_pos < n) {
            const QChar c = m_text.at(m_pos);
            if (isAsciiDigit(c)) {
                ++m_pos;
            } else if (c == u'.' && !dot) {
                dot = true;
                ++m_pos;
            } else {
                break;
            }
        }
        // An exponent mark counts only when another character follows, which also keeps the sign
        // test below inside the text.
        if (m_pos + 1 < n && (m_text.at(m_pos) == u'e' || m_text.at(m_pos) == u'E')) {
            ++m_pos;
            if (m_text.at(m_pos) == u'-' || m_text.at(m_pos) == u'+')
                ++m_pos;
            while (m_pos < n && isAsciiDigit(m_text.at(m_pos)))
                ++m_pos;
        }
        const QString digits = m_text.mid(start, m_pos - start);
        bool ok = false;
        const double value = digits.toDouble(&ok);
        // Missing numbers end here as well: in "L5" the y value is read at the end of the text,
        // gives an empty string and throws.
        if (!ok || !std::isfinite(value)) {
            throw NvPathFormatError(
                QStringLiteral("Invalid number \"%1\" in %2").arg(digits, m_text).toStdString());
        }
        return value;
    }

    QPointF point(bool relative, const QPointF &from)
    {
        // Two statements fix the order, x before y; as arguments of one call they could be
        // evaluated either way round.
        const double x = number();
        const double y = number();
        return relative ? from + QPointF(x, y) : QPointF(x, y);
    }

    // Applies one command with its numbers; returns the command that a bare number repeats.
    QChar apply(QChar command)
    {
        const bool rel = command.isLower();
        // All points of one command are relative to where it began, not to each other: at (10,
        // 10), "c1 0 2 0 3 0" gives x values 11, 12 and 13 at y 10.
        const QPointF from = m_current;
        QChar next = command;
        bool cubic = false;
        switch (command.toUpper().unicode()) {
            case u'M': {
                m_current = point(rel, from);
                m_path.moveTo(m_current);
                // Remembered so that Z can bring the current point back here.
                m_start = m_current;
                // Further pairs after a move are lines: "M0 0 5 5" moves to (0, 0) and draws to
                // (5, 5).
                next = rel ? u'l' : u'L';
                break;
            }
            case u'L':
                m_current = point(rel, from);
                m_path.lineTo(m_current);
                break;
            case u'H': {
                const double x = number();
                m_current = QPointF(rel ? from.x() + x : x, from.y());
                m_path.lineTo(m_current);
                break;
            }
            case u'V': {
                const double y = number();
                m_current = QPointF(from.x(), rel ? from.y() + y : y);
                m_path.lineTo(m_current);
                break;
            }
            case u'C': {
                const QPointF c1 = point(rel, from);
                const QPointF c2 = point(rel, from);
                m_current = point(rel, from);
                m_path.cubicTo(c1, c2, m_current);
                m_lastControl = c2;
                cubic = true;
                break;
            }
            case u'S': {
                // Mirrors the previous curve's second control point about the current point, so
                // the join stays smooth: at (10, 0) with the last control at (8, 4) it is (12,
                // -4). After anything but C or S it is the current point itself.
                const QPointF c1 = m_lastWasCubic ? 2 * from - m_lastControl : from;
                const QPointF c2 = point(rel, from);
                m_current = point(rel, from);
                m_path.cubicTo(c1, c2, m_current);
                m_lastControl = c2;
                cubic = true;
                break;
            }
            case u'Q': {
                const QPointF c = point(rel, from);
                m_current = point(rel, from);
                // `cubic` stays false here, so an S after a Q does not mirror the quadratic
                // control point.
                m_path.quadTo(c, m_current);
                break;
            }
            case u'Z':
                m_path.closeSubpath();
                m_current = m_start;
                break;
            default:
                unsupported(QString(command));
        }
        // Set only after the switch, because the S case needs the flag left by the command before
        // it.
        m_lastWasCubic = cubic;
        return next;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QPainterPath m_path;
    QPointF m_current;
    QPointF m_start;
    QPointF m_lastControl;
    bool m_lastWasCubic = false;
};

}  // namespace

QPainterPath nvParsePath(const QString &text)
{
    return PathReader(text).parse();
}

const QPainterPath &nvPath(const QString &text)
{
    // Growth of an unordered_map does not move its elements, and nothing erases them here, so
    // returned references hold.
    static std::unordered_map<QString, QPainterPath> paths;
    const auto it = paths.find(text);
    if (it != paths.end())
        return it->second;
    QPainterPath parsed = nvParsePath(text);
    return paths.emplace(text, std::move(parsed)).first->second;
}

}  // namespace navira
