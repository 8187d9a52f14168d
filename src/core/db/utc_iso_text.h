#pragma once

#include "foundation/time/instant.h"

#include <QString>

namespace navira::db {

// UTC ISO-8601 text that always carries a fraction of a second: milliseconds
// ("2026-03-01T08:30:00.000Z"), or microseconds when the instant has a part below a millisecond.
// The form the database's files and the reference cache have always stored.
QString utcIsoText(Instant instant);

}  // namespace navira::db
