#pragma once

#include <QDate>
#include <QString>

namespace navira {

// One note of the desk for a clinic day.
struct ExampleNote
{
    QString id;
    QDate day;
    QString body;

    bool operator==(const ExampleNote &) const = default;
};

// What the dialog collects: the text and how many days after today the note is for.
struct ExampleNoteInput
{
    QString body;
    int daysAhead = 0;
};

}  // namespace navira
