#include "core/l10n/file_number_format.h"

#include "core/l10n/persian_numerals.h"

#include <QRegularExpression>

namespace navira {

bool FileNumberFormat::isClinicNumber(const QString &fileNumber, const QString &patientId)
{
    const QString text = fileNumber.trimmed();
    if (text.isEmpty())
        return false;
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    if (uuid.match(text).hasMatch())
        return false;
    const QString id = patientId.trimmed();
    if (id.isEmpty())
        return true;
    QString compact = id;
    compact.remove(QLatin1Char('-'));
    return text != id
           && text.compare(QStringLiteral("W-") + compact.left(10), Qt::CaseInsensitive) != 0;
}

std::optional<QString> FileNumberFormat::display(const QString &fileNumber,
                                                 const QString &patientId)
{
    if (!isClinicNumber(fileNumber, patientId))
        return std::nullopt;
    // Left-to-right isolate: "P-1405" keeps its order between Persian words.
    return QChar(0x2066) + PersianNumerals::toPersian(fileNumber.trimmed()) + QChar(0x2069);
}

}  // namespace navira
