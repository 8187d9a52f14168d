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
    // The local placeholder outlives the id it was made from: the server renames a patient
    // registered here, and rows that copied the placeholder keep it until their own server copy
    // arrives. Its shape alone gives it away once it holds a hex letter; a clinic's "W-" and ten
    // digits stays a number.
    static const QRegularExpression placeholder(
        QStringLiteral("^W-(?=[0-9a-f]*[a-f])[0-9a-f]{10}$"));
    if (placeholder.match(text).hasMatch())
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
