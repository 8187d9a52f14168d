#pragma once

#include <QString>
#include <QStringList>

namespace navira {

// Lines a person reads right to left that hold left-to-right runs: a file number, a phone, a
// date, a time. A line made only of such runs and separators has no right-to-left letter to
// set its direction, and a label then lays it out left to right (its first part on the left);
// these keep every such line right to left, each run in its own order.
class BidiText
{
public:
    // The text between a left-to-right isolate and its closing mark; empty stays empty.
    static QString ltr(const QString &text);
    // The text led by a right-to-left mark, so that a line of isolated runs reads from the right;
    // a text whose first letter outside its isolates is right to left stays as it is.
    static QString rtlLine(const QString &text);
    // The non-empty parts joined by the Persian comma, as one right-to-left line.
    static QString joinedLine(const QStringList &parts);
    // A span of two wall times ("09:00", "09:45" or their Persian forms), start first, read
    // left to right in Persian digits wherever it stands: one order for every time range.
    static QString timeRange(const QString &start, const QString &end);
    // The initials of a name's words (at most two), apart: each word's first letter, joined by a
    // non-joiner so that two Persian letters never join into a word of their own ("آ‌خ").
    static QString initials(const QStringList &words);
};

}  // namespace navira
