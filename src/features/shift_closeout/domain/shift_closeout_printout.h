#pragma once

// The printed shift report: a self-contained right-to-left page built from a report alone,
// written line by line, every value from data escaped. Counts are plain Latin numbers; amounts
// and dates come in Persian digits.

#include "features/shift_closeout/domain/shift_closeout_report.h"

#include <QString>

namespace navira {

// "ok", "warn" or "bad" by the verdict.
QString shiftCloseoutBandClass(CloseoutSyncState verdict);

QString buildShiftCloseoutHtml(const ShiftCloseoutReport &report);

}  // namespace navira
