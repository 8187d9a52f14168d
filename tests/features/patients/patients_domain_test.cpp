// The patients feature's pure rules: phone and national-id forms, the payloads in the server's
// order, birth dates, the guardian summary, the search text and the list query in memory.

#include "core/time/calendar_month.h"
#include "features/appointments/domain/patient_credit_refusal.h"
#include "features/patients/domain/patient_changes.h"
#include "features/patients/domain/patient_list.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_texts.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace navira {
namespace {

// Returns the keys in the order items() yields them. The create payload test compares them with a
// list that is not alphabetical, so a field that moved fails it just like a field that is missing.
std::vector<std::string> keysOf(const json::Json &payload)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : payload.items())
        keys.push_back(key);
    return keys;
}

// Persian and Arabic-Indic digits become ASCII, separators and brackets fall away, and the
// prefixes 0, 0098, 98 and +98 all end as +98. So "0912-123-4567" is first read as 09121234567,
// and its leading 0 then gives way to +98.
TEST(PatientPhoneTest, EverySpellingOfOneMobileGivesOneE164Form)
{
    const char *spellings[] = {"09121234567",
                               "+989121234567",
                               "00989121234567",
                               "989121234567",
                               "0912 123 4567",
                               "0912-123-4567",
                               "۰۹۱۲۱۲۳۴۵۶۷",
                               "٠٩١٢١٢٣٤٥٦٧",
                               " (0912) 123.4567 "};
    for (const char *typed : spellings)
        EXPECT_EQ(normalizePatientPhone(QString::fromUtf8(typed)), "+989121234567") << typed;
    // Not a phone: the normalised text is kept as it is.
    EXPECT_EQ(normalizePatientPhone(QStringLiteral("12-34")), "1234");
    // A null string stays empty; no country prefix may be put before nothing.
    EXPECT_EQ(normalizePatientPhone(QString()), "");
}

TEST(PatientRegistrationRulesTest, NationalIdsLoseSpacesAndHyphensAndTakeAsciiDigits)
{
    // The input mixes Persian and Arabic-Indic digits on purpose. The two adjacent literals join
    // into 00123456789, eleven digits: the normaliser only cleans the text and neither checks nor
    // cuts its length.
    EXPECT_EQ(normalizeNationalIdInput(QStringLiteral(" ۰۰۱-۲۳۴ ٥٦٧٨٩ ")),
              "0012345678"
              "9");
    // No id and an empty id come out the same, so callers need to test only for an empty string.
    EXPECT_EQ(normalizeNationalIdInput(std::nullopt), "");
}

TEST(PatientRegistrationRulesTest, ReferralCodesHaveLabelsAndUnknownCodesAreTheirOwn)
{
    EXPECT_EQ(patientReferralSources().size(), 13u);
    // The code is trimmed before it is looked up.
    EXPECT_EQ(patientReferralLabelFa(QStringLiteral(" WALK_IN ")), "مراجعه حضوری");
    // The label holds a zero-width non-joiner, written as an escape because it cannot be seen in
    // the source; a label with a plain space or nothing there would not match.
    EXPECT_EQ(patientReferralLabelFa(QStringLiteral("WEBSITE")), "وب\u200Cسایت");
    // An unknown code is shown as it stands, so a source missing from the list still reads as
    // something.
    EXPECT_EQ(patientReferralLabelFa(QStringLiteral("RADIO")), "RADIO");
}

TEST(PatientRegistrationRulesTest, TheCreatePayloadKeepsTheServersOrderAndLeavesBlanksOut)
{
    PatientRegistrationInput full;
    full.firstName = QStringLiteral(" سارا ");
    full.lastName = QStringLiteral("کریمی");
    full.phone = QStringLiteral("0912 111 2233");
    full.isMinor = true;
    full.childBirthDate = QDate(2015, 3, 7);
    full.gender = QStringLiteral("FEMALE");
    // The hyphen goes and the leading zeros stay: 001-234 is sent as the text 001234, not as a
    // number and not padded to a full length.
    full.nationalId = QStringLiteral("001-234");
    full.fileNumber = QStringLiteral(" F-9 ");
    full.referralSource = QStringLiteral("INSTAGRAM");
    full.referralNote = QStringLiteral("آگهی");
    full.notes = QStringLiteral("یادداشت");
    full.primaryTherapistProfileId = QStringLiteral("t-1");
    // Set here but absent from the expected keys: the guardian's name does not travel in the
    // create payload. It is covered by the guardian summary instead.
    full.guardianName = QStringLiteral("مادر");
    const json::Json payload = cleanCreatePatientPayload(full);
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"phone",
                                        "is_minor",
                                        "first_name",
                                        "last_name",
                                        "national_id",
                                        "file_number",
                                        "primary_therapist_profile_id",
                                        "referral_source",
                                        "referral_note",
                                        "notes",
                                        "child_birth_date",
                                        "gender"}));
    EXPECT_EQ(payload["phone"], "+989121112233");
    EXPECT_EQ(payload["first_name"], "سارا");
    EXPECT_EQ(payload["national_id"], "001234");
    EXPECT_EQ(payload["file_number"], "F-9");
    EXPECT_EQ(payload["child_birth_date"], "2015-03-07");

    // The phone and is_minor keys are present whatever was typed, here even with a phone that has
    // no digits and a flag left at its default. The null referral source and the file number made
    // only of spaces are dropped with their keys, not sent as empty text.
    PatientRegistrationInput bare;
    bare.phone = QStringLiteral("abc");
    bare.referralSource = QString();
    bare.fileNumber = QStringLiteral("  ");
    EXPECT_EQ(keysOf(cleanCreatePatientPayload(bare)),
              (std::vector<std::string>{"phone", "is_minor"}));
}

// Two conditions must hold: the patient is a minor, and the name or the phone is non-blank after
// trimming. The missing one of the two is then written as an empty string, so both keys are
// present in the entry. Otherwise the result is an empty array, not an empty string.
TEST(PatientRegistrationRulesTest, OnlyAMinorWithAGuardianDetailHasAGuardianSummary)
{
    struct Case
    {
        bool minor;
        std::optional<QString> name;
        std::optional<QString> phone;
        const char *json;
    } cases[] = {
        {true, std::nullopt, QStringLiteral(" 0912 "), R"([{"name":"","phone":"0912"}])"},
        {true, QStringLiteral(" مادر "), std::nullopt, R"([{"name":"مادر","phone":""}])"},
        {true, QStringLiteral("  "), QStringLiteral(""), "[]"},
        {false, QStringLiteral("مادر"), QStringLiteral("0912"), "[]"},
    };
    for (const Case &c : cases) {
        PatientRegistrationInput input;
        input.isMinor = c.minor;
        input.guardianName = c.name;
        input.guardianPhone = c.phone;
        // The text is compared exactly, so key order and the lack of spaces count too. The phone
        // is only trimmed here: 0912 keeps its local form.
        EXPECT_EQ(patientGuardianSummaryJson(input), QString::fromUtf8(c.json));
    }
}

// The year comes first and decides the calendar: 1370 is read as Jalali, 1990 as Gregorian. Slash,
// hyphen and space all separate the parts. A day the calendar lacks is refused, not rolled over:
// 1370/07/31 fails because the seventh Jalali month has 30 days, and 1990/02/29 because 1990 is no
// leap year.
TEST(PatientBirthDateTest, TextsReadAsJalaliOrGregorianDates)
{
    // This is 3 August 1991, so a parser that took 1370/05/12 for a Gregorian date would give a
    // different day.
    const QDate jalali = fromJalali(1370, 5, 12);
    struct Case
    {
        const char *text;
        std::optional<QDate> date;
    } cases[] = {
        {"۱۳۷۰/۰۵/۱۲", jalali},
        {"1370-5-12", jalali},
        {"1370 05 12", jalali},
        {"1990/05/12", QDate(1990, 5, 12)},
        {"1990/02/29", std::nullopt},
        {"2023-02-30", std::nullopt},
        {"12/05/1370", std::nullopt},
        {"1370/05", std::nullopt},
        {"1370/13/01", std::nullopt},
        {"1370/07/31", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseBirthDateInput(QString::fromUtf8(c.text)), c.date) << c.text;
    // Esfand 30 exists only in a leap year.
    EXPECT_TRUE(parseBirthDateInput(QStringLiteral("1399/12/30")).has_value());
    EXPECT_FALSE(parseBirthDateInput(QStringLiteral("1400/12/30")).has_value());
    // Dates are written back as Jalali with ASCII digits and zero-padded parts, a form the parser
    // above accepts.
    EXPECT_EQ(formatBirthDateInput(jalali), "1370/05/12");
    EXPECT_EQ(formatBirthDateInput(std::nullopt), "");
    // The round trip through an instant must land on the same calendar day; a zone mismatch
    // between the two conversions would shift it by one.
    EXPECT_EQ(birthDateOf(birthDateInstant(jalali)), jalali);
}

// A null result means the text is accepted, otherwise it is the sentence to show. The current time
// is passed in, so the limits on both sides stay fixed whenever the test runs.
TEST(PatientBirthDateTest, TheFieldRefusesFutureAndTooOldDates)
{
    const QTimeZone tehran("Asia/Tehran");
    // 2026-03-01 12:00 in Tehran.
    const Instant now = Instant::parseIso(u"2026-03-01T08:30:00Z").value();
    const auto message = [&](const QString &text) {
        return validateBirthDateInput(text, now, tehran);
    };
    // Blank and absent texts pass: the birth date is optional at this check.
    EXPECT_EQ(message(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(validateBirthDateInput(std::nullopt, now, tehran), std::nullopt);
    EXPECT_EQ(message(QStringLiteral("2026/03/01")), std::nullopt) << "today is valid";
    EXPECT_EQ(message(QStringLiteral("2026/03/02")), "تاریخ تولد نمی\u200Cتواند در آینده باشد.");
    // The oldest accepted day here lies exactly 130 years before today, 2026/03/01. An older date
    // gets the same sentence as unreadable text, while a future date has its own.
    EXPECT_EQ(message(QStringLiteral("1896/03/01")), std::nullopt);
    EXPECT_EQ(message(QStringLiteral("1896/02/28")), "تاریخ تولد درست نیست؛ مثلاً ۱۳۷۰/۰۵/۱۲.");
    EXPECT_EQ(message(QStringLiteral("نه")), "تاریخ تولد درست نیست؛ مثلاً ۱۳۷۰/۰۵/۱۲.");
}

TEST(PatientSearchTextTest, TheNationalIdIsReadBackFromTheTextItWasBuiltWith)
{
    const QString name = QStringLiteral("علی رضایی");
    const QString phone = QStringLiteral("+989121234567");
    const QString text = patientSearchText(name, phone, QStringLiteral("F-1"), "0012345678");
    // The search text holds the id in Persian digits, yet the reader below returns it in ASCII
    // with its leading zeros.
    EXPECT_TRUE(text.contains(QStringLiteral("۰۰۱۲۳۴۵۶۷۸")));
    EXPECT_EQ(nationalIdOfSearchText(text, name, phone, QStringLiteral("F-1")), "0012345678");
    // A server's text holds none, and a text of other parts gives none either.
    const QString server = patientSearchText(name, phone, QStringLiteral("F-1"), QString());
    EXPECT_EQ(nationalIdOfSearchText(server, name, phone, QStringLiteral("F-1")), "");
    EXPECT_EQ(nationalIdOfSearchText(text, QStringLiteral("دیگری"), phone, QStringLiteral("F-1")),
              "");
}

// An unset optional means the field was not touched, while a null or blank string means it was
// cleared. Clearing differs by field: the names, file number and referral source are left out, the
// therapist is sent as null, and the referral note as an empty string. A false flag is still a
// change and is sent.
TEST(PatientEditPayloadTest, EachFieldIsSentByItsOwnRule)
{
    struct Case
    {
        PatientEditInput input;
        const char *payload;
    };
    const auto edit = [](auto change) {
        PatientEditInput input;
        change(input);
        return input;
    };
    const Case cases[] = {
        {PatientEditInput{}, "{}"},
        {edit([](auto &i) { i.firstName = QStringLiteral(" نیما "); }), R"({"first_name":"نیما"})"},
        {edit([](auto &i) { i.lastName = QStringLiteral("  "); }), "{}"},
        // A cleared file number is not sent.
        {edit([](auto &i) { i.fileNumber = QString(); }), "{}"},
        {edit([](auto &i) { i.primaryTherapistProfileId = QString(); }),
         R"({"primary_therapist_profile_id":null})"},
        {edit([](auto &i) { i.isMinor = false; }), R"({"is_minor":false})"},
        {edit([](auto &i) { i.childBirthDate = QDate(2012, 1, 9); }),
         R"({"child_birth_date":"2012-01-09"})"},
        {edit([](auto &i) { i.referralSource = QString(); }), "{}"},
        {edit([](auto &i) { i.referralNote = QStringLiteral(" "); }), R"({"referral_note":""})"},
        {edit([](auto &i) {
             // The fields are set in another order than they are expected, so the payload's order
             // must come from the builder and not from the edits.
             i.notes = QStringLiteral("x");
             i.firstName = QStringLiteral("a");
             i.isMinor = true;
         }),
         R"({"first_name":"a","is_minor":true,"notes":"x"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleanUpdatePatientPayload(c.input).dump(), std::string(c.payload));
}

TEST(PatientCreditRefusalTest, EachFailureHasItsSentence)
{
    // Builds a failure where the server did reply, so its status and body can choose the sentence.
    const auto answered = [](int status, const char *body) {
        http::Response response;
        response.status = status;
        response.json = json::Json::parse(body);
        response.hasJson = true;
        return http::HttpError(http::HttpErrorKind::HttpStatus,
                               http::Request::get(QStringLiteral("/patients/p-1/credit")),
                               QUrl(QStringLiteral("https://clinic.example/v1")),
                               response);
    };
    // Builds a failure with no response attached; each of the kinds tried below then gives the
    // offline sentence, a protocol error included.
    const auto unanswered = [](http::HttpErrorKind kind) {
        return http::HttpError(kind,
                               http::Request::get(QStringLiteral("/patients/p-1/credit")),
                               QUrl(QStringLiteral("https://clinic.example/v1")));
    };
    const QString offline = QString::fromUtf8(patients_texts::kCreditOffline);
    const QString forbidden = QString::fromUtf8(patients_texts::kCreditForbidden);
    const QString failed = QString::fromUtf8(patients_texts::kCreditFailed);
    // For an answered failure the server's own message wins, trimmed, whether it stands at the top
    // level or inside "error". A blank message counts as none, and the status then decides: 403
    // gives the forbidden sentence, 400 and 500 the general one. The body "null" is valid JSON but
    // no object, so the lookup must cope with that.
    const std::pair<http::HttpError, QString> cases[] = {
        {unanswered(http::HttpErrorKind::ConnectTimeout), offline},
        {unanswered(http::HttpErrorKind::ReceiveTimeout), offline},
        {unanswered(http::HttpErrorKind::ConnectionRefused), offline},
        {unanswered(http::HttpErrorKind::Protocol), offline},
        {answered(422, R"({"message":"  اعتبار کافی نیست  "})"),
         QStringLiteral("اعتبار کافی نیست")},
        {answered(422, R"({"error":{"message":"مبلغ نامعتبر"}})"), QStringLiteral("مبلغ نامعتبر")},
        {answered(403, R"({"message":"   "})"), forbidden},
        {answered(403, "{}"), forbidden},
        {answered(400, "{}"), failed},
        {answered(500, "null"), failed},
    };
    for (const auto &[error, sentence] : cases)
        EXPECT_EQ(creditRefusalMessage(error), sentence)
            << httpErrorKindName(error.kind()) << " " << error.status();
}

TEST(PatientCallOutcomeTest, OutcomesHaveTheirCodesAndLabelsInOrder)
{
    // Matched by position with kPatientCallOutcomes, so a new or moved outcome needs its code at
    // the same place here.
    const char *codes[]
        = {"REACHED", "NO_ANSWER", "VOICEMAIL", "WRONG_NUMBER", "CALLBACK_REQUESTED"};
    for (std::size_t i = 0; i < kPatientCallOutcomes.size(); ++i) {
        EXPECT_EQ(patientCallOutcomeCode(kPatientCallOutcomes[i]), QLatin1String(codes[i]));
        EXPECT_FALSE(patientCallOutcomeLabel(kPatientCallOutcomes[i]).isEmpty());
    }
    EXPECT_EQ(patientCallOutcomeLabel(PatientCallOutcome::noAnswer), "پاسخ نداد");
}

// The sort goes from none to ascending, to descending, and back to none. A click on another column
// starts that column ascending, whatever the direction of the old one.
TEST(PatientListQueryTest, ThreeClicksOnAHeadGoUpDownAndBackToNames)
{
    PatientListQuery query;
    query.page = 4;
    const PatientListQuery up = query.cycleSort(PatientSortField::balance);
    EXPECT_EQ(up.sort, (PatientSort{PatientSortField::balance, SortDirection::asc}));
    EXPECT_EQ(up.page, 1);
    PatientListQuery paged = up;
    // Moved off the first page again, so that the second click's reset to page 1 can be seen.
    paged.page = 3;
    const PatientListQuery down = paged.cycleSort(PatientSortField::balance);
    EXPECT_EQ(down.sort, (PatientSort{PatientSortField::balance, SortDirection::desc}));
    EXPECT_EQ(down.page, 1);
    EXPECT_EQ(down.cycleSort(PatientSortField::balance).sort, std::nullopt);
    EXPECT_EQ(down.cycleSort(PatientSortField::createdAt).sort,
              (PatientSort{PatientSortField::createdAt, SortDirection::asc}));
}

TEST(PatientListQueryTest, PagingDefaultsAndClamps)
{
    // The page count is rounded up and is at least 1: 26 rows at 25 make 2 pages, the second with
    // 1 row, and an empty list still has page 1 of 1. A page out of range moves to the nearest
    // real one, 9 to 2 and 0 to 1. A page size of zero or less falls back to 25.
    struct Case
    {
        int items;
        int page;
        int perPage;
        int shownPage;
        int pageCount;
        int shown;
    } cases[] = {
        {0, 1, 25, 1, 1, 0},
        {26, 2, 25, 2, 2, 1},
        {26, 9, 25, 2, 2, 1},
        {26, 0, 25, 1, 2, 25},
        {26, 1, 0, 1, 2, 25},
        {26, 1, -3, 1, 2, 25},
        {30, 2, 10, 2, 3, 10},
    };
    for (const Case &c : cases) {
        std::vector<PatientListItem> items(std::size_t(c.items));
        // The numbers are zero-padded so that sorting the names as text keeps their numeric order:
        // n002 comes before n010.
        for (int i = 0; i < c.items; ++i)
            items[std::size_t(i)].displayName
                = QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
        PatientListQuery query;
        query.page = c.page;
        query.perPage = c.perPage;
        const PatientListPage page = applyPatientListQuery(items, query);
        EXPECT_EQ(page.total, c.items);
        EXPECT_EQ(page.page, c.shownPage);
        EXPECT_EQ(page.pageCount, c.pageCount);
        EXPECT_EQ(int(page.items.size()), c.shown);
    }
}

TEST(PatientListQueryTest, ACountJoinsThePageReadAheadOfIt)
{
    // A full page read ahead of its count offers a next page; the count then tells how many.
    PatientListPage ahead;
    ahead.items.resize(10);
    ahead.page = 2;
    ahead.counted = false;
    EXPECT_TRUE(patientListHasNextPage(ahead));
    // With 10 rows a page, 45 gives 5 pages and page 2 has a next one; 20 gives 2 pages and page 2
    // is the last. A count of 3 is less than what was already read: one page before this one and
    // 10 rows on it make 20, so the total is raised to 20.
    struct Case
    {
        int count;
        int total;
        int pageCount;
        bool next;
    } cases[] = {
        {45, 45, 5, true},
        {20, 20, 2, false},
        // Read across a change the page has not caught up with: the page's rows bound it.
        {3, 20, 2, false},
    };
    for (const Case &c : cases) {
        const PatientListPage page = patientListPageCounted(ahead, c.count, 10);
        EXPECT_TRUE(page.counted) << c.count;
        EXPECT_EQ(page.total, c.total) << c.count;
        EXPECT_EQ(page.pageCount, c.pageCount) << c.count;
        EXPECT_EQ(page.page, 2) << c.count;
        EXPECT_EQ(page.items.size(), 10u) << c.count;
        EXPECT_EQ(patientListHasNextPage(page), c.next) << c.count;
    }

    // The pages, sizes and orders of one search share a count; its filters do not.
    PatientListQuery query;
    query.search = QStringLiteral("رضا");
    query.status = QStringLiteral("ACTIVE");
    PatientListQuery paged = query;
    paged.page = 4;
    paged.perPage = 50;
    paged.sort = PatientSort{PatientSortField::balance, SortDirection::desc};
    EXPECT_EQ(patientListCountQuery(paged), patientListCountQuery(query));
    // The count query equals the plain search because page, size and sort return to their
    // defaults, while the search text and status stay.
    EXPECT_EQ(patientListCountQuery(paged), query);
    PatientListQuery other = query;
    other.age = PatientAgeFilter::minor;
    EXPECT_NE(patientListCountQuery(other), patientListCountQuery(query));
}

}  // namespace
}  // namespace navira
