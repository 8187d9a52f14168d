/*
 * Turns what the patient form holds into the shapes in which a patient is stored, searched and
 * sent. The digits of national numbers and birth dates become ASCII first, so Persian and ASCII
 * typing end as the same value. patientSearchText and nationalIdOfSearchText are a pair: the
 * second rebuilds the parts the first joined, so a change to the order or the joining has to be
 * made in both. birthDateInstant and birthDateOf are tied in the same way by the zone they use.
 */
#include "features/patients/domain/patient_registration.h"

#include "core/l10n/persian_numerals.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"
#include "core/time/calendar_month.h"
#include "core/time/persian_date_time.h"
#include "features/patients/patients_texts.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace navira {

namespace {

using namespace patients_texts;

// The size is written out, so a new source needs its row and a count of 14. Codes are matched
// exactly, case included, and go into the payload; labels are for display.
constexpr std::array<PatientReferralSource, 13> kReferralSources = {{
    {"WALK_IN", kReferralWalkIn},
    {"INSTAGRAM", kReferralInstagram},
    {"TELEGRAM", kReferralTelegram},
    {"WEBSITE", kReferralWebsite},
    {"GOOGLE", kReferralGoogle},
    {"SOCIAL_MEDIA", kReferralSocialMedia},
    {"THERAPIST_REFERRAL", kReferralTherapist},
    {"EXTERNAL_THERAPIST", kReferralExternalTherapist},
    {"PATIENT_REFERRAL", kReferralPatient},
    {"CLINIC_REFERRAL", kReferralClinic},
    {"FRIEND_FAMILY", kReferralFriendFamily},
    {"ADVERTISEMENT", kReferralAdvertisement},
    {"OTHER", kReferralOther},
}};

QString trimmedOf(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QString joinedNonBlank(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        // A blank part would leave a double space, and nationalIdOfSearchText counts on one space
        // between parts.
        if (!trimmed.isEmpty())
            kept << trimmed;
    }
    return kept.join(QLatin1Char(' '));
}

QString paddedDate(int year, int month, int day, QChar separator)
{
    // Year 1370, month 5, day 2 with a slash gives 1370/05/02.
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) + separator
           + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) + separator
           + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
}

}  // namespace

std::span<const PatientReferralSource> patientReferralSources()
{
    return kReferralSources;
}

QString patientReferralLabelFa(const QString &code)
{
    const QString trimmed = code.trimmed();
    for (const PatientReferralSource &source : kReferralSources) {
        if (trimmed == QLatin1String(source.code))
            return QString::fromUtf8(source.label);
    }
    return trimmed;
}

QString normalizeNationalIdInput(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    QString out;
    for (const QChar c : PersianNumerals::toLatin(*text)) {
        // For example, ۱۲۳-۴۵ ۶ becomes 123456. Other characters pass through as they are.
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QString normalizePatientPhone(const QString &typed)
{
    // A text that does not read as a phone number still gives a value to store and look up, not a
    // failure.
    return PhoneFormat::toE164(typed).value_or(PhoneFormat::normalize(typed));
}

QString patientDisplayName(const QString &firstName, const QString &lastName)
{
    return (firstName + QLatin1Char(' ') + lastName).trimmed();
}

QString patientSearchText(const QString &displayName,
                          const QString &phone,
                          const QString &fileNumber,
                          const QString &nationalId)
{
    // The national number goes last, because nationalIdOfSearchText takes the other three off the
    // front in this same order.
    return PersianSearchNormalizer::normalizeWithDigitVariants(
        joinedNonBlank({displayName, phone, fileNumber, nationalId}));
}

QString nationalIdOfSearchText(const QString &searchText,
                               const QString &displayName,
                               const QString &phone,
                               const QString &fileNumber)
{
    // The stored text is the key, then (when the key holds ASCII digits) the key in Persian
    // digits; a national identity number is digits, so a text holding one always has both.
    const qsizetype keyLength = (searchText.size() - 1) / 2;
    // A key of k characters makes a text of 2k + 1. The key "ali 12" has 6, its text 13, and (13 -
    // 1) / 2 is 6 again. An empty text gives 0 and stops here.
    if (keyLength <= 0)
        return QString();
    const QString key = searchText.left(keyLength);
    // Rebuilding the text shows that its halves belong together. A text like "ab ab", a plain name
    // without digits, gets through, and the prefix test below turns it away.
    if (searchText != key + QLatin1Char(' ') + PersianNumerals::toPersian(key))
        return QString();
    const QString rowKey
        = PersianSearchNormalizer::normalize(joinedNonBlank({displayName, phone, fileNumber}));
    // The space at the end makes the cut fall between parts: with the row key "a 12", the key "a
    // 123" is not taken for a leftover 3. A key equal to the row key is shorter than the prefix
    // and is refused too.
    const QString prefix = rowKey.isEmpty() ? QString() : rowKey + QLatin1Char(' ');
    if (!key.startsWith(prefix) || key.size() == prefix.size())
        return QString();
    const QString rest = key.mid(prefix.size());
    // Only what normalizeNationalIdInput can give: no white space.
    if (rest.contains(QLatin1Char(' ')))
        return QString();
    return rest;
}

QString patientPlaceholderFileNumber(const QString &patientId)
{
    QString hex = patientId;
    // Hyphens go before the cut, since the first one in a UUID stands after eight digits:
    // 1a2b3c4d-5e6f gives W-1a2b3c4d5e.
    hex.remove(QLatin1Char('-'));
    return QStringLiteral("W-") + hex.left(10);
}

QString patientGuardianSummaryJson(const PatientRegistrationInput &input)
{
    const QString name = trimmedOf(input.guardianName);
    const QString phone = trimmedOf(input.guardianPhone);
    // Guardian texts typed for an adult are dropped. For a minor one of the two is enough, and the
    // other is stored as an empty string.
    if (!input.isMinor || (name.isEmpty() && phone.isEmpty()))
        return QStringLiteral("[]");
    json::Json guardian = json::Json::object();
    guardian["name"] = name.toStdString();
    guardian["phone"] = phone.toStdString();
    json::Json list = json::Json::array();
    list.push_back(std::move(guardian));
    return QString::fromStdString(list.dump());
}

json::Json cleanCreatePatientPayload(const PatientRegistrationInput &input)
{
    json::Json payload = json::Json::object();
    // Leaves the key out for a blank value, so an unfilled field is absent from the payload and
    // not sent as an empty string.
    const auto putWhenNotBlank = [&payload](const char *key, const QString &value) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            payload[key] = trimmed.toStdString();
    };
    // These two keys skip that test, so they are present even when the phone is empty.
    payload["phone"] = normalizePatientPhone(input.phone.trimmed()).toStdString();
    payload["is_minor"] = input.isMinor;
    putWhenNotBlank("first_name", input.firstName);
    putWhenNotBlank("last_name", input.lastName);
    putWhenNotBlank("national_id", normalizeNationalIdInput(input.nationalId));
    // The placeholder number a row gets without one stays on this workstation.
    putWhenNotBlank("file_number", trimmedOf(input.fileNumber));
    putWhenNotBlank("primary_therapist_profile_id", trimmedOf(input.primaryTherapistProfileId));
    putWhenNotBlank("referral_source", input.referralSource);
    putWhenNotBlank("referral_note", trimmedOf(input.referralNote));
    putWhenNotBlank("notes", trimmedOf(input.notes));
    // Goes by the date and not by isMinor, so an adult's birth date travels under this key as
    // well.
    if (input.childBirthDate && input.childBirthDate->isValid()) {
        const QDate d = *input.childBirthDate;
        payload["child_birth_date"]
            = paddedDate(d.year(), d.month(), d.day(), QLatin1Char('-')).toStdString();
    }
    putWhenNotBlank("gender", trimmedOf(input.gender));
    return payload;
}

std::optional<QDate> parseBirthDateInput(const QString &text)
{
    const QString latin = PersianNumerals::toLatin(text.trimmed());
    if (latin.isEmpty())
        return std::nullopt;
    // Anything but a digit separates, so 1370/5/12 and 1370 - 5 - 12 read alike and a minus sign
    // cannot make a negative number. 13700512 is one piece and is refused.
    static const QRegularExpression kNotDigits(QStringLiteral("[^0-9]+"));
    const QStringList pieces = latin.split(kNotDigits, Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const int year = pieces[0].toInt(&okYear);
    const int month = pieces[1].toInt(&okMonth);
    const int day = pieces[2].toInt(&okDay);
    if (!okYear || !okMonth || !okDay || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // A short year is not completed: 70/5/12 means Jalali year 70, not 1370, and
    // validateBirthDateInput then refuses it.
    if (year < 1500) {
        // The limit of 31 above is too wide for the later Jalali months, and the last month's
        // length depends on the year.
        if (day > jalaliDaysInMonth(year, month))
            return std::nullopt;
        const QDate date = fromJalali(year, month, day);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    // A day such as 30 February passes the range test above and is caught here.
    const QDate date(year, month, day);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day)
        return std::nullopt;
    return date;
}

std::optional<QString> validateBirthDateInput(const std::optional<QString> &text,
                                              Instant now,
                                              const QTimeZone &clinicZone)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const std::optional<QDate> date = parseBirthDateInput(*text);
    if (!date)
        return QString::fromUtf8(kBirthDateInvalid);
    // At UTC+3:30, 21:00 UTC is already 00:30 of the next day, so a child born on that day would
    // count as future if today were taken in UTC.
    const QDate today = now.toDateTime().toTimeZone(clinicZone).date();
    if (*date > today)
        return QString::fromUtf8(kBirthDateInFuture);
    // A date exactly 130 years back still passes, as does today.
    if (*date < today.addYears(-130))
        return QString::fromUtf8(kBirthDateInvalid);
    return std::nullopt;
}

QString formatBirthDateInput(const std::optional<QDate> &date)
{
    if (!date || !date->isValid())
        return QString();
    // Padded ASCII digits with slashes are a form parseBirthDateInput reads back as the same day
    // while the Jalali year is below 1500.
    const JalaliDate jalali = PersianDateTime::toJalali(*date);
    return paddedDate(jalali.year, jalali.month, jalali.day, QLatin1Char('/'));
}

Instant birthDateInstant(QDate date)
{
    // When no Instant can be made the result is Unix time 0, which reads back as a day around the
    // start of 1970 and not as a missing date.
    return Instant::fromDateTime(QDateTime(date, QTime(0, 0), Qt::LocalTime))
        .value_or(Instant::fromUnixSeconds(0));
}

QDate birthDateOf(Instant stored)
{
    // Has to use the zone birthDateInstant used: midnight at UTC+3:30 is 20:30 of the day before
    // in UTC, so reading it there would give the previous day.
    return stored.toDateTime().toLocalTime().date();
}

}  // namespace navira
