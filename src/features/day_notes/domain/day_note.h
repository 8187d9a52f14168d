#pragma once

// A day note as the desk lists it, and the rules every writer of one follows.

#include <QString>

namespace navira {

inline const QString kDayNoteVisibleToBranch = QStringLiteral("LOCATION");
inline const QString kDayNoteVisibleToAuthor = QStringLiteral("PRIVATE");

// The server takes at most this many characters of a note's body; every field that edits one
// stops there, so the action contract never has to refuse a note the user already wrote.
inline constexpr int kDayNoteBodyMaxLength = 2000;

struct DayNote
{
    QString id;
    QString body;
    QString visibility;  // kDayNoteVisibleToBranch or kDayNoteVisibleToAuthor
    // The server refused the note: it stays on this desk for the outbox review, but hands
    // nothing over to the next shift.
    bool refused = false;

    bool operator==(const DayNote &) const = default;

    bool isPrivate() const { return visibility == kDayNoteVisibleToAuthor; }
};

}  // namespace navira
