/*
 * Holds five fixed patients as raw values, in one constant array that gallery pages read and pass
 * on to the table columns.
 */
#pragma once

// Realistic sample data for gallery pages: Persian names, Iranian mobiles, Jalali dates.

#include <QString>
#include <QStringList>

namespace navira::gallery {

struct SamplePatient
{
    QString fileNo;
    QString name;
    QString phone;  // as stored
    QString therapist;
    // A state key, not text for display; the rows below use clean, pending, conflicted, synced and
    // failed.
    QString syncState;
    // Whole rials, unformatted.
    qint64 balanceRial;
};

// The rows vary on purpose where display differs: phones come both as +98 and as 09, one balance
// is zero, and no two rows share a sync state.
inline const SamplePatient kSamplePatients[] = {
    {QStringLiteral("P-10231"),
     QStringLiteral("مریم احمدی"),
     QStringLiteral("+989121234567"),
     QStringLiteral("دکتر نرگس صالحی"),
     QStringLiteral("clean"),
     1250000},
    {QStringLiteral("P-10232"),
     QStringLiteral("علی رضایی"),
     QStringLiteral("09351112233"),
     QStringLiteral("دکتر کاوه مرادی"),
     QStringLiteral("pending"),
     0},
    {QStringLiteral("P-10233"),
     QStringLiteral("سارا کریمی"),
     QStringLiteral("+989197654321"),
     QStringLiteral("دکتر نرگس صالحی"),
     QStringLiteral("conflicted"),
     480000},
    {QStringLiteral("P-10234"),
     QStringLiteral("حسین محمدی"),
     QStringLiteral("09904445566"),
     QStringLiteral("دکتر لیلا فراهانی"),
     QStringLiteral("synced"),
     3600000},
    {QStringLiteral("P-10235"),
     QStringLiteral("زهرا موسوی"),
     QStringLiteral("+989381230099"),
     QStringLiteral("دکتر کاوه مرادی"),
     QStringLiteral("failed"),
     95000},
};

}  // namespace navira::gallery
