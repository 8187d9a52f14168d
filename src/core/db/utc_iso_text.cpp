#include "core/db/utc_iso_text.h"

namespace navira::db {

QString utcIsoText(Instant instant)
{
    QString text = instant.toIso();  // "...:SSZ" or "...:SS.ffffffZ"
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        text.insert(text.size() - 1, QLatin1String(".000"));
    } else if (instant.micros() % 1000 == 0) {
        text.remove(dot + 4, 3);  // keep the three millisecond digits
    }
    return text;
}

}  // namespace navira::db
