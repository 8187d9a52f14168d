/*
 * Turns a patient's stored values and the call dialog's inputs into what is shown or logged.
 * Guardian lines are built from the summary JSON by reading each element's fields under several
 * possible keys, then translating the relation code. Stored text that cannot be parsed gives an
 * empty list, and typed minutes that cannot be read give none, so callers need no error handling
 * for either.
 */
#include "features/patients/domain/patient_details.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_texts.h"
#include "foundation/json/json.h"

#include <QDateTime>

#include <string_view>
#include <utility>

namespace navira {

namespace texts = patients_texts;

namespace {

// The first non-blank text among `keys` of an object, trimmed.
QString firstText(const json::Json &object, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority: with a blank "name" and a filled "full_name", the
    // second is taken. A value that is not a string is passed over like a missing one.
    for (const char *key : keys) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_string()) {
            const QString text = json::qstring(found->get<std::string>()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

}  // namespace

std::optional<QString> guardianRelationLabel(const QString &code)
{
    static const std::pair<const char *, const char *> kLabels[] = {
        {"MOTHER", texts::kRelationMother},
        {"FATHER", texts::kRelationFather},
        {"STEP_MOTHER", texts::kRelationStepMother},
        {"STEP_FATHER", texts::kRelationStepFather},
        {"LEGAL_GUARDIAN", texts::kRelationLegalGuardian},
        {"SPOUSE", texts::kRelationSpouse},
        {"PARTNER", texts::kRelationPartner},
        {"BROTHER", texts::kRelationBrother},
        {"SISTER", texts::kRelationSister},
        {"PATERNAL_GRANDFATHER", texts::kRelationPaternalGrandfather},
        {"PATERNAL_GRANDMOTHER", texts::kRelationPaternalGrandmother},
        {"MATERNAL_GRANDFATHER", texts::kRelationMaternalGrandfather},
        {"MATERNAL_GRANDMOTHER", texts::kRelationMaternalGrandmother},
        {"FOSTER_PARENT", texts::kRelationFosterParent},
        {"COURT_APPOINTED_GUARDIAN", texts::kRelationCourtGuardian},
        {"SOCIAL_WORKER", texts::kRelationSocialWorker},
        {"CARETAKER", texts::kRelationCaretaker},
        {"OTHER", texts::kRelationOther},
    };
    // The match is exact and case-sensitive, so "mother" finds no label.
    for (const auto &[known, label] : kLabels) {
        if (code == QLatin1String(known))
            return QString::fromUtf8(label);
    }
    return std::nullopt;
}

QStringList patientGuardianLines(const QString &summaryJson)
{
    QStringList lines;
    const QByteArray utf8 = summaryJson.trimmed().toUtf8();
    if (utf8.isEmpty())
        return lines;
    json::Json parsed;
    try {
        // The view points into the buffer of utf8, which must therefore stay alive and unchanged
        // until the parse returns.
        parsed = json::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    } catch (const std::exception &) {
        return lines;
    }
    if (!parsed.is_array())
        return lines;
    for (const json::Json &element : parsed) {
        if (!element.is_object())
            continue;
        const QString name
            = firstText(element, {"name", "display_name", "full_name", "guardian_name"});
        QString relation = firstText(element, {"relation", "relationship", "relation_label"});
        // A relation that is not a known code is shown as it was stored; a missing one stays empty
        // and is handled below.
        if (const std::optional<QString> label = guardianRelationLabel(relation))
            relation = *label;
        if (!name.isEmpty() && !relation.isEmpty())
            lines.append(name + l10n_texts::kJoin + relation);
        else if (!name.isEmpty() || !relation.isEmpty())
            lines.append(name.isEmpty() ? relation : name);
    }
    return lines;
}

QString patientInitials(const QString &firstName, const QString &lastName)
{
    const QString initials = BidiText::initials({firstName, lastName});
    return initials.isEmpty() ? QString::fromUtf8(texts::kUnknownInitials) : initials;
}

PatientReferralShown patientReferralShown(const PatientListItem &item)
{
    PatientReferralShown shown;
    const QString code = item.referralSource.value_or(QString()).trimmed();
    const QString serverLabel = item.sourceLabelFa.value_or(QString()).trimmed();
    // The code wins over the server's label, which is read only when the code is blank. With
    // neither, the label stays none.
    if (!code.isEmpty())
        shown.label = patientReferralLabelFa(code);
    else if (!serverLabel.isEmpty())
        shown.label = serverLabel;
    shown.note = item.referralNote.value_or(QString()).trimmed();
    return shown;
}

std::optional<qint64> callDurationSeconds(const QString &minutesText)
{
    bool ok = false;
    // The digits are made Latin first because toLongLong does not read Persian ones: "۱۵" becomes
    // 15, which gives 900 seconds. A fraction such as "1.5" fails the conversion and gives none.
    const qint64 minutes = PersianNumerals::toLatin(minutesText.trimmed()).toLongLong(&ok);
    if (!ok || minutes < 1)
        return std::nullopt;
    return minutes * 60;
}

Instant followUpInstant(QDate day, const QTimeZone &clinicZone)
{
    // The time is built in the clinic's zone, so the desk computer's own zone has no effect: in a
    // zone at +03:30, 09:00 is stored as 05:30 UTC.
    return Instant::fromUnixSeconds(QDateTime(day, QTime(9, 0), clinicZone).toSecsSinceEpoch());
}

}  // namespace navira
