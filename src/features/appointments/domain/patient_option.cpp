/*
 * Builds a patient's secondary line from the parts that exist, so a missing file number or blank
 * phone leaves no stray separator; the phone is isolated left-to-right to keep its digits in order
 * within Persian text.
 */
#include "features/appointments/domain/patient_option.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/phone_format.h"

#include <QStringList>

namespace navira {

QString patientOptionSubtitle(const PatientOption &option)
{
    QStringList parts;
    if (const auto file = FileNumberFormat::display(option.fileNumber, option.id))
        parts << *file;
    if (option.phone && !option.phone->trimmed().isEmpty())
        parts << BidiText::ltr(PhoneFormat::display(*option.phone));
    return BidiText::joinedLine(parts);
}

}  // namespace navira
