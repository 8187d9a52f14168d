/*
 * Builds a patient option's secondary line from the file number in Persian digits, with the
 * formatted phone joined on when it is not blank.
 */
#include "features/schedule/domain/patient_option.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/phone_format.h"

namespace navira {

QString patientOptionSubtitle(const PatientOption &option)
{
    QString line = PersianNumerals::toPersian(option.fileNumber);
    if (option.phone && !option.phone->trimmed().isEmpty())
        line += l10n_texts::kJoin + PhoneFormat::display(*option.phone);
    return line;
}

}  // namespace navira
