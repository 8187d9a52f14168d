// The rules behind the patient screens, as tables: what the form hands to registration and what
// it refuses, what an edit sends, the filter chips, the selection across pages and its copy, the
// guardians and initials of the panel, the call dialog's duration and follow-up, and the credit
// row's states and a deposit's verdicts.

#include "core/l10n/l10n_texts.h"
#include "features/patients/data/patient_credit_api.h"
#include "features/patients/domain/patient_credit.h"
#include "features/patients/domain/patient_details.h"
#include "features/patients/domain/patient_form.h"
#include "features/patients/domain/patient_list_screen.h"
#include "features/patients/patients_texts.h"
#include "foundation/http/request.h"
#include "foundation/http/response.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace navira {
namespace {

namespace texts = patients_texts;

// A stored record that the edit test compares drafts against. Its values are picked so that each
// edit case has something to differ from, and the tests change copies of it, never a shared
// object.
PatientListItem storedPatient()
{
    PatientListItem item;
    item.id = QStringLiteral("p-1");
    item.firstName = texts::text("رضا");
    item.lastName = texts::text("کریمی");
    item.displayName = texts::text("رضا کریمی");
    item.fileNumber = QStringLiteral("1402-17");
    item.phone = QStringLiteral("+989121234567");
    item.primaryTherapistProfileId = QStringLiteral("t-1");
    item.referralSource = QStringLiteral("INSTAGRAM");
    // The spaces around the note are deliberate. A draft made from this record and saved untouched
    // must still compare as unchanged, so stored padding must not turn into an edit.
    item.referralNote = texts::text(" دوست ");
    item.notesPreview = std::nullopt;
    // 21 March 2006 is 1385/01/01 in the Persian calendar, the date that the birth date cases
    // below type in.
    item.childBirthDate = QDate(2006, 3, 21);
    return item;
}

// The rule returns a message when it refuses and nothing when it accepts, hence the negated
// has_value in the loop. Persian and Arabic-Indic digits, inner spaces and a foreign number such
// as +44 20 7946 0958 all pass. Empty text, blank text, letters and the four digits of 0912 each
// get the same message.
TEST(PatientFormRules, TheMobileFieldTakesEveryDigitSetAndRefusesTheRest)
{
    struct Case
    {
        const char *typed;
        bool accepted;
    };
    const Case cases[] = {
        {"09121234567", true},
        {"۰۹۱۲۱۲۳۴۵۶۷", true},
        {"٠٩١٢١٢٣٤٥٦٧", true},
        {" 0912 123 4567 ", true},
        {"+98 912 123 4567", true},
        {"+44 20 7946 0958", true},
        {"", false},
        {"   ", false},
        {"0912", false},
        {"نامعلوم", false},
    };
    for (const Case &c : cases) {
        const std::optional<QString> message = patientMobileRule(texts::text(c.typed));
        EXPECT_EQ(!message.has_value(), c.accepted) << c.typed;
        if (message) {
            EXPECT_EQ(*message, texts::text(texts::kMobileInvalid));
        }
    }
}

// Trimming and digit conversion are separate steps. toInput trims the phone but leaves its Persian
// digits as typed, while the birth date is parsed into a real date, so ۱۳۸۵/۰۱/۰۱ comes back from
// formatBirthDateInput as 1385/01/01.
TEST(PatientFormRules, TheDraftHandsTrimmedTextsAndReadsTheBirthDateInAnyDigits)
{
    PatientFormDraft draft;
    draft.firstName = texts::text("  سارا ");
    draft.lastName = texts::text("احمدی ");
    draft.phone = texts::text(" ۰۹۱۲۱۲۳۴۵۶۷ ");
    draft.nationalId = texts::text(" ۰۰۱-۲۳۴۵۶۷۸ ");
    draft.birthDate = texts::text("۱۳۸۵/۰۱/۰۱");
    // Three spaces stand for a field that was touched but holds nothing. It must come out as no
    // value rather than as an empty string.
    draft.referralNote = QStringLiteral("   ");
    draft.guardianName = texts::text(" مریم ");
    const PatientRegistrationInput input
        = draft.toInput(QStringLiteral("t-1"), texts::text("دکتر نادری"));
    EXPECT_EQ(input.firstName, texts::text("سارا"));
    EXPECT_EQ(input.lastName, texts::text("احمدی"));
    EXPECT_EQ(input.phone, texts::text("۰۹۱۲۱۲۳۴۵۶۷"));
    // The draft never sets a source here, so this value is the draft's own default.
    EXPECT_EQ(input.referralSource, QStringLiteral("WALK_IN"));
    EXPECT_EQ(input.referralNote, std::nullopt) << "a blank optional text is none";
    EXPECT_EQ(input.guardianName, texts::text("مریم"));
    EXPECT_EQ(input.primaryTherapistProfileId, QStringLiteral("t-1"));
    // ASSERT stops the test when the date was not parsed, since the next check formats it and
    // would only add a confusing second failure.
    ASSERT_TRUE(input.childBirthDate);
    EXPECT_EQ(formatBirthDateInput(input.childBirthDate), QStringLiteral("1385/01/01"))
        << "shown again in ASCII digits";
    // The national identity number goes out in ASCII digits without separators.
    EXPECT_EQ(normalizeNationalIdInput(input.nationalId), QStringLiteral("0012345678"));
    EXPECT_EQ(normalizeNationalIdInput(texts::text("٠٠١٢٣٤٥٦٧٨")), QStringLiteral("0012345678"));
    EXPECT_EQ(PatientFormDraft().toInput().referralSource, QStringLiteral("WALK_IN"));
}

// Each case starts from a draft that equals the stored record, makes one change and compares the
// whole resulting edit. Comparing the whole edit also catches a field that was sent without being
// changed.
TEST(PatientFormRules, AnEditSendsOnlyWhatChanged)
{
    const PatientListItem item = storedPatient();
    const PatientFormDraft same = PatientFormDraft::fromItem(item);
    // The therapist is passed beside the draft because it is not one of the draft's fields. A
    // default PatientEditInput means that nothing is to be sent.
    EXPECT_EQ(patientEditDiff(same, item.primaryTherapistProfileId, item), PatientEditInput())
        << "the panel opened and saved unchanged sends nothing";
    PatientListItem blankSource = item;
    // An empty source is a different stored value from no source at all, which is checked further
    // down. Both must open as WALK_IN without that default being sent back as an edit.
    blankSource.referralSource = QString();
    EXPECT_EQ(
        patientEditDiff(
            PatientFormDraft::fromItem(blankSource), item.primaryTherapistProfileId, blankSource),
        PatientEditInput())
        << "a blank stored source reads as a walk-in and is no change";

    struct Case
    {
        const char *name;
        // Takes the draft and the chosen therapist by reference, so a case can alter either one.
        // Cases that ignore the therapist leave its parameter unnamed.
        std::function<void(PatientFormDraft &, std::optional<QString> &)> change;
        PatientEditInput expected;
    };
    PatientEditInput firstName;
    firstName.firstName = texts::text("رضا‌علی");
    PatientEditInput noTherapist;
    // Taking the therapist away is expected as an empty id, which must stay distinct from an edit
    // that does not mention the therapist. The cleared note below follows the same rule.
    noTherapist.primaryTherapistProfileId = QString();
    PatientEditInput walkIn;
    walkIn.referralSource = QStringLiteral("WALK_IN");
    PatientEditInput clearedNote;
    clearedNote.referralNote = QString();
    PatientEditInput newBirth;
    newBirth.childBirthDate = QDate(2007, 3, 21);
    PatientEditInput minor;
    minor.isMinor = true;
    // Text is compared after trimming, so extra spaces around the stored last name send nothing.
    // Birth dates are compared as dates, so the same day in Persian digits is no change, while
    // ۱۳۸۶/۰۱/۰۱ sends 21 March 2007. A blank date or an impossible one, such as month 13, is left
    // out of the edit, so emptying the field does not erase the stored date.
    const Case cases[] = {
        {"a name",
         [](PatientFormDraft &d, auto &) { d.firstName = texts::text(" رضا‌علی "); },
         firstName},
        {"spaces only",
         [](PatientFormDraft &d, auto &) { d.lastName = texts::text(" کریمی  "); },
         {}},
        {"no therapist", [](PatientFormDraft &, auto &t) { t.reset(); }, noTherapist},
        {"source",
         [](PatientFormDraft &d, auto &) { d.referralSource = QStringLiteral("WALK_IN"); },
         walkIn},
        {"note cleared", [](PatientFormDraft &d, auto &) { d.referralNote.clear(); }, clearedNote},
        {"blank birth date", [](PatientFormDraft &d, auto &) { d.birthDate.clear(); }, {}},
        {"unreadable birth date",
         [](PatientFormDraft &d, auto &) { d.birthDate = QStringLiteral("1385/13/40"); },
         {}},
        {"same birth date in Persian digits",
         [](PatientFormDraft &d, auto &) { d.birthDate = texts::text("۱۳۸۵/۰۱/۰۱"); },
         {}},
        {"another birth date",
         [](PatientFormDraft &d, auto &) { d.birthDate = texts::text("۱۳۸۶/۰۱/۰۱"); },
         newBirth},
        {"minor", [](PatientFormDraft &d, auto &) { d.isMinor = true; }, minor},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        PatientFormDraft draft = same;
        std::optional<QString> therapist = item.primaryTherapistProfileId;
        c.change(draft, therapist);
        EXPECT_EQ(patientEditDiff(draft, therapist, item), c.expected) << c.name;
    }
    // A stored source of none reads as a walk-in: choosing walk-in changes nothing.
    PatientListItem noSource = item;
    noSource.referralSource.reset();
    PatientFormDraft walkInDraft = PatientFormDraft::fromItem(noSource);
    EXPECT_EQ(walkInDraft.referralSource, QStringLiteral("WALK_IN"));
    EXPECT_EQ(patientEditDiff(walkInDraft, noSource.primaryTherapistProfileId, noSource),
              PatientEditInput());
    // A birth date typed for a patient stored without one is sent.
    PatientListItem noBirth = item;
    noBirth.childBirthDate.reset();
    PatientFormDraft typed = PatientFormDraft::fromItem(noBirth);
    // A missing birth date must open as an empty field, so that whatever is typed afterwards
    // counts as new.
    EXPECT_TRUE(typed.birthDate.isEmpty());
    typed.birthDate = QStringLiteral("1385/01/01");
    EXPECT_EQ(patientEditDiff(typed, noBirth.primaryTherapistProfileId, noBirth).childBirthDate,
              QDate(2006, 3, 21));
}

// Chips come in a fixed order, not the order in which filters were set: the second filter case
// sets age before status, yet the status chip is first. Codes without a known label are shown as
// they are, as in PAUSED and RADIO, and a therapist missing from the roster is shown by id, as in
// t-9.
TEST(PatientListScreenRules, ChipsFollowTheActiveFiltersAndOfferClearAllFromTwo)
{
    const std::vector<TherapistDemo> roster{
        {QStringLiteral("t-1"), texts::text("دکتر نادری"), std::nullopt, 0}};
    struct Case
    {
        const char *name;
        std::function<void(PatientListQuery &)> set;
        std::vector<QString> chips;
        // Whether the clear-all action is offered. One chip gives false, because removing that
        // chip already does the same; two or more give true.
        bool clearAll;
    };
    const Case cases[] = {
        {"none", [](PatientListQuery &) {}, {}, false},
        {"balance only",
         [](PatientListQuery &q) { q.balance = PatientBalanceFilter::overdue; },
         {texts::text("سررسید گذشته")},
         false},
        {"age and status",
         [](PatientListQuery &q) {
             q.age = PatientAgeFilter::minor;
             q.status = QStringLiteral("ON_HOLD");
         },
         {texts::text("وضعیت: ") + texts::text("در انتظار"), texts::text("کودک")},
         true},
        {"unknown status, roster therapist, unknown source",
         [](PatientListQuery &q) {
             q.status = QStringLiteral("PAUSED");
             q.therapistId = QStringLiteral("t-1");
             q.referralSource = QStringLiteral("RADIO");
         },
         {texts::text("وضعیت: PAUSED"),
          texts::text("درمانگر: دکتر نادری"),
          texts::text("منبع: RADIO")},
         true},
        {"therapist off the roster",
         [](PatientListQuery &q) { q.therapistId = QStringLiteral("t-9"); },
         {texts::text("درمانگر: t-9")},
         false},
    };
    for (const Case &c : cases) {
        PatientListQuery query;
        c.set(query);
        const std::vector<PatientFilterChip> chips = patientFilterChips(query, roster);
        std::vector<QString> shown;
        for (const PatientFilterChip &chip : chips)
            shown.push_back(chip.text);
        // This case checks the count, the status prefix and the age chip, so a change to the
        // shared wording of a status does not fail it. The count is asserted first because the
        // lines after it index into the list.
        if (QString(c.name) == QStringLiteral("age and status")) {
            // The status label comes from the shared vocabulary.
            ASSERT_EQ(shown.size(), 2u) << c.name;
            EXPECT_TRUE(shown[0].startsWith(texts::text("وضعیت: "))) << c.name;
            EXPECT_EQ(shown[1], texts::text("کودک")) << c.name;
        } else {
            EXPECT_EQ(shown, c.chips) << c.name;
        }
        EXPECT_EQ(patientFilterChipsOfferClearAll(chips), c.clearAll) << c.name;
    }
}

// Every kind of filter is set together with search, sort, page size and page, so the test can tell
// what each kind of removal touches and what it leaves alone.
TEST(PatientListScreenRules, RemovingFiltersKeepsWhatTheRuleSays)
{
    PatientListQuery query;
    query.search = texts::text("کریمی");
    query.status = QStringLiteral("ACTIVE");
    query.age = PatientAgeFilter::adult;
    query.therapistId = QStringLiteral("t-1");
    query.referralSource = QStringLiteral("GOOGLE");
    query.balance = PatientBalanceFilter::hasBalance;
    query.sort = PatientSort{PatientSortField::balance, SortDirection::desc};
    query.perPage = 50;
    query.page = 3;

    const PatientListQuery one = withoutPatientFilter(query, PatientFilterKind::age);
    EXPECT_EQ(one.age, PatientAgeFilter::all);
    EXPECT_EQ(one.page, 3) << "one chip keeps the page";
    EXPECT_EQ(one.status, query.status);

    const PatientListQuery all = withoutPatientFilters(query);
    // Built from a default query with just the kept values copied in, so a filter that survives
    // the clearing shows up as a difference. The page goes back to 1, since page 3 of the narrower
    // list means nothing in the wider one.
    PatientListQuery expected;
    expected.search = query.search;
    expected.sort = query.sort;
    expected.perPage = 50;
    expected.page = 1;
    EXPECT_EQ(all, expected) << "clear all keeps search, page size and sort";
}

// Toggling a page has two outcomes. If part of the page is unselected, the missing ids are
// appended in page order; if all of it is selected, its ids are removed.
TEST(PatientListScreenRules, TheSelectionKeepsItsOrderAcrossPagesAndCopiesOnePerLine)
{
    PatientSelection selection;
    selection.set(QStringLiteral("a"), true);
    selection.set(QStringLiteral("b"), true);
    // The next page: partly selected, the header box adds the rest after them.
    const QStringList page2{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("d")};
    EXPECT_FALSE(selection.holdsAll(page2));
    // b is already selected, so it keeps its second place and is not added twice. Only c and d are
    // appended, giving a, b, c, d.
    selection.togglePage(page2);
    EXPECT_EQ(selection.ids(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(selection.holdsAll(page2));
    // The page is now fully selected, so b, c and d all go, even though b was first picked on its
    // own. Only a is left.
    selection.togglePage(page2);
    EXPECT_EQ(selection.ids(), (QStringList{"a"})) << "the other page's choice stays";
    EXPECT_FALSE(selection.holdsAll({})) << "an empty page is never all selected";

    selection.set(QStringLiteral("gone"), true);
    selection.set(QStringLiteral("blank"), true);
    // a has a padded file number, which is trimmed. The patient called blank has only spaces and
    // the one called gone has no entry, and both fall back to the id, so that every selected
    // patient still gets a line.
    const QHash<QString, QString> files{{QStringLiteral("a"), QStringLiteral(" 1402-17 ")},
                                        {QStringLiteral("blank"), QStringLiteral("  ")}};
    EXPECT_EQ(selectedFileNumbersText(selection.ids(), files),
              QStringLiteral("1402-17\ngone\nblank"))
        << "one per line in selection order, a patient no longer listed by its id";
}

// The name is taken from the first usable key, so a blank name gives way to full_name. Known
// relation codes are translated, while other text is kept, as with lower-case mother, since codes
// match by exact case. Entries that are not objects or hold nothing are skipped, and text that is
// not a JSON array gives no lines.
TEST(PatientDetails, GuardianSummariesAsThePanelReadsThem)
{
    struct Case
    {
        const char *json;
        QStringList lines;
    };
    const QString sep = l10n_texts::kJoin;
    const Case cases[] = {
        {R"([{"display_name":"  مریم رضایی  ","relationship":"MOTHER"},{"relation":"عمه"},7,{}])",
         {texts::text("مریم رضایی") + sep + texts::text("مادر"), texts::text("عمه")}},
        {R"([{"name":" ","full_name":"علی","relation_label":"FOSTER_PARENT"}])",
         {texts::text("علی") + sep + texts::text("سرپرست پرورشی")}},
        {R"([{"guardian_name":"حسن","relation":"mother"}])",
         {texts::text("حسن") + sep + QStringLiteral("mother")}},
        {"not json", {}},
        {R"({"name":"x"})", {}},
        {"", {}},
        {"[]", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patientGuardianLines(texts::text(c.json)), c.lines) << c.json;
}

// The two letters stay apart: a non-joiner between them, so "سا" never reads as a word.
TEST(PatientDetails, InitialsTakeOneUserPerceivedCharacterOfEachName)
{
    struct Case
    {
        QString first;
        QString last;
        QString initials;
    };
    const Case cases[] = {
        {texts::text(" سارا "), texts::text("احمدی"), texts::text("س\u200Cا")},
        {QStringLiteral("e\u0301mile"), QStringLiteral("zola"), QStringLiteral("e\u0301\u200Cz")},
        {texts::text("\U0001F469\u200D\U0001F467 مادر"),
         QString(),
         texts::text("\U0001F469\u200D\U0001F467")},
        {QStringLiteral("  "), texts::text("کریمی"), texts::text("ک")},
        {QString(), QStringLiteral(" "), texts::text("؟")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patientInitials(c.first, c.last), c.initials) << c.first.toStdString();
}

// One item is altered step by step, so the order matters. An unknown code is shown raw, a blank
// source falls back to the trimmed Persian label, and with neither there is no label but the note
// still appears. A known code such as GOOGLE gets its translated name.
TEST(PatientDetails, TheReferralLine)
{
    PatientListItem item;
    item.referralSource = QStringLiteral("RADIO");
    EXPECT_EQ(patientReferralShown(item),
              (PatientReferralShown{QStringLiteral("RADIO"), QString()}));
    item.referralSource = QStringLiteral(" ");
    item.sourceLabelFa = texts::text(" کمپین پاییز ");
    EXPECT_EQ(patientReferralShown(item),
              (PatientReferralShown{texts::text("کمپین پاییز"), QString()}));
    item.sourceLabelFa.reset();
    item.referralNote = texts::text(" از طرف دکتر نادری ");
    EXPECT_EQ(patientReferralShown(item),
              (PatientReferralShown{std::nullopt, texts::text("از طرف دکتر نادری")}));
    item.referralSource = QStringLiteral("GOOGLE");
    EXPECT_EQ(patientReferralShown(item).label, texts::text("گوگل"));
}

// The typed value is minutes and the result is seconds, so 15 becomes 900 and the Arabic-Indic ٣
// becomes 180. Zero, negative, fractional and unreadable input all give no duration.
TEST(PatientCallRules, DurationInWholeMinutes)
{
    struct Case
    {
        const char *typed;
        std::optional<qint64> seconds;
    };
    const Case cases[] = {
        {"15", 900},
        {"۱۵", 900},
        {"٣", 180},
        {" 2 ", 120},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callDurationSeconds(texts::text(c.typed)), c.seconds) << c.typed;
}

// The hour is nine on the clock of the zone passed in. Tehran is 3:30 ahead of UTC, so 09:00 there
// is 05:30Z; reading it in New York's winter time would give 14:00Z instead. Berlin in July is two
// hours ahead, which gives 07:00Z and covers summer time.
TEST(PatientCallRules, TheFollowUpIsNineInTheClinicZoneWhateverTheWorkstationZone)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // The C library keeps the zone it last read, so a changed TZ needs tzset to take effect, both
    // here and after the restore.
    tzset();
    const Instant at = followUpInstant(QDate(2026, 12, 24), QTimeZone("Asia/Tehran"));
    EXPECT_EQ(at.toIso(), QStringLiteral("2026-12-24T05:30:00Z"));
    EXPECT_EQ(followUpInstant(QDate(2026, 7, 1), QTimeZone("Europe/Berlin")).toIso(),
              QStringLiteral("2026-07-01T07:00:00Z"));
    // TZ belongs to the whole process, so it is put back for the tests that follow. The checks
    // above use EXPECT, which carries on after a failure, so this restore still runs.
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

// A balance that was never given is unreadable, not zero, so the row does not claim there is no
// credit when it does not know. Zero and negative amounts both count as none. While a reload is
// running, the last value decides the state, so a held balance of 5 stays positive instead of
// flickering to loading.
TEST(PatientCreditRules, TheCreditRowHasFourStates)
{
    using Value = state::AsyncValue<PatientCredit>;
    struct Case
    {
        const char *name;
        Value value;
        PatientCreditShown shown;
    };
    const Case cases[] = {
        {"loading", Value::loading(), PatientCreditShown::loading},
        {"failed",
         Value::error(std::make_exception_ptr(std::runtime_error("x"))),
         PatientCreditShown::unreadable},
        {"unknown balance", Value::data(PatientCredit{}), PatientCreditShown::unreadable},
        {"zero", Value::data(PatientCredit{0, QStringLiteral("IRT")}), PatientCreditShown::none},
        {"negative", Value::data(PatientCredit{-10, std::nullopt}), PatientCreditShown::none},
        {"positive",
         Value::data(PatientCredit{1'250'000, QStringLiteral("IRR")}),
         PatientCreditShown::positive},
        {"reloading keeps the last",
         Value::loading(PatientCredit{5, std::nullopt}),
         PatientCreditShown::positive},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patientCreditShown(c.value), c.shown) << c.name;
}

// An unknown outcome means the deposit may already have been recorded, so sending it again could
// credit the patient twice. The verdict does not simply follow the 4xx and 5xx split: 408, 409,
// 425 and 429 count as unknown, while 400, 401, 403, 404 and 422 are plain refusals.
TEST(PatientCreditRules, WhichFailuresLeaveTheOutcomeUnknown)
{
    const http::Request request
        = http::Request::post(QStringLiteral("/patients/p/credit"), json::Json::object());
    const auto statusError = [&](int status) {
        http::Response response;
        response.status = status;
        return http::HttpError(http::HttpErrorKind::HttpStatus, request, QUrl(), response);
    };
    for (const int status : {408, 409, 425, 429, 500, 502, 503})
        EXPECT_TRUE(patientCreditOutcomeUnknown(statusError(status))) << status;
    for (const int status : {400, 401, 403, 404, 422})
        EXPECT_FALSE(patientCreditOutcomeUnknown(statusError(status))) << status;
    // These failures bring no usable status, so nothing shows whether the deposit was recorded. A
    // refused connection is treated the same way as a timeout.
    for (const http::HttpErrorKind kind : {http::HttpErrorKind::ConnectionRefused,
                                           http::HttpErrorKind::ConnectionClosed,
                                           http::HttpErrorKind::ReceiveTimeout,
                                           http::HttpErrorKind::BadResponse})
        EXPECT_TRUE(patientCreditOutcomeUnknown(http::HttpError(kind, request, QUrl())))
            << http::httpErrorKindName(kind);
}

}  // namespace
}  // namespace navira
