/*
 * Turns one SamplePatient into the cells of a DeskTable row. Each column pairs a Persian heading
 * with a function that reads its cell from the row, so the sample keeps raw values and the phone,
 * balance and sync state get their shape when the function runs.
 */
#pragma once

// The columns of the sample patients' table, for the pages that show it.

#include "core/l10n/money_format.h"
#include "core/l10n/phone_format.h"
#include "core/widgets/desk_table.h"
#include "gallery_samples.h"

#include <vector>

namespace navira::gallery {

inline std::vector<DeskColumn<SamplePatient>> samplePatientColumns()
{
    // The fixed widths add up to 96 + 120 + 120 + 104 = 440; name and therapist carry an equal
    // flex instead.
    return {{.label = QStringLiteral("پرونده"),
             .cell = [](const SamplePatient &p) { return p.fileNo; },
             .width = 96,
             .ltr = true},
            {.label = QStringLiteral("مراجع"),
             .cell = [](const SamplePatient &p) { return p.name; },
             .flex = 2},
            {.label = QStringLiteral("تلفن"),
             .cell = [](const SamplePatient &p) { return PhoneFormat::display(p.phone); },
             .width = 120,
             .ltr = true},
            {.label = QStringLiteral("درمانگر"),
             .cell = [](const SamplePatient &p) { return p.therapist; },
             .flex = 2},
            {.label = QStringLiteral("مانده"),
             .cell = [](const SamplePatient &p) { return MoneyFormat::rial(p.balanceRial); },
             .width = 120},
            {.label = QStringLiteral("همگام‌سازی"),
             .cell =
                 [](const SamplePatient &p) {
                     // This cell returns a badge rather than text, chosen from the state string.
                     return DeskListCell::badge(DeskSyncBadge::lookOf(p.syncState));
                 },
             .width = 104}};
}

}  // namespace navira::gallery
