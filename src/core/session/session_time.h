#pragma once

#include "foundation/time/instant.h"

#include <QString>

#include <optional>

namespace navira {

// An ISO-8601 date-time as stored records and permission snapshots carry it: with a zone, or
// without one read as the workstation's local time; none when it does not parse.
std::optional<Instant> parseRecordDateTime(const QString &text);

}  // namespace navira
