// The patient picker over a real encrypted mirror: what a typed query finds (in any digit set,
// with Arabic letters, with the characters LIKE would read as patterns), the scope and the limit;
// then the control itself driven by focus, keys and clicks with the timers moved by hand.

#include "features/schedule/presentation/patient_picker.h"
#include "core/db/local_database_providers.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/permissions/permission_providers.h"
#include "core/session/desk_actor_fixture.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "features/appointments/application/patient_picker_providers.h"
#include "features/appointments/data/patient_picker_repository.h"
#include "features/schedule/schedule_texts.h"
#include "support/database/row_builders.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

namespace navira {
namespace {

using namespace std::chrono_literals;

// Checks patient search against a seeded mirror: repository queries by the ids they return, the
// second line of an option on its own, and the control under focus, typing and clicks. The fixture
// writes the same patients for each test, some visible to the active clinic and some hidden by
// clinic or by deletion. The control's timers come from the screen fixture, so a typing pause
// passes when a test advances them. A choice reaches the test through a callback that records it
// and sets it back on the control as the selection.
struct PickerPatient
{
    const char *id;
    const char *name;
    const char *file;
    const char *phone;  // empty: none
    // Seconds since the epoch; a query without text lists the newest first. From here on the
    // fields have defaults, so a row names them only up to the last one it changes. The values are
    // positional, so a new field belongs at the end.
    qint64 updatedAt = 1'700'000'000;
    const char *clinic = "clinic-1";
    // One of two separate ways to be deleted: this one stores the server's deletion time, while a
    // deletion at the desk is the sync state "deleted". Search must hide both.
    bool serverDeleted = false;
    const char *syncState = "clean";
};

// Writes the search text with the app's own normaliser, digit variants included. Rows stored in
// any other form would not show whether a typed query matches what the mirror really holds.
void insertPickerPatient(sql::Connection &c, const PickerPatient &p)
{
    const QString name = QString::fromUtf8(p.name);
    const QString phone = QString::fromUtf8(p.phone);
    const QString file = QString::fromUtf8(p.file);
    testing::PatientRowBuilder row;
    // A patient without a phone leaves two spaces between name and file number in the joined text;
    // simplified() brings them back to one.
    row.id(QString::fromUtf8(p.id))
        .clinicId(QString::fromUtf8(p.clinic))
        .displayName(name)
        .fileNumber(file)
        .localUpdatedAt(Instant::fromUnixSeconds(p.updatedAt))
        .syncState(QString::fromUtf8(p.syncState))
        .searchText(PersianSearchNormalizer::normalizeWithDigitVariants(
            QStringList{name, phone, file}.join(QLatin1Char(' ')).simplified()));
    if (!phone.isEmpty())
        row.phone(phone);
    if (p.serverDeleted)
        row.serverDeletedAt(Instant::fromUnixSeconds(1'700'000'100));
    row.insertInto(c);
}

// The visible patients run from newest to oldest as p-ali (…300), p-maryam (…200) and p-percent
// (…100). The three hidden ones are newer still and share the name علی, so a missing filter would
// put them at the top of a list and into the results for that name.
const std::vector<PickerPatient> kPickerPatients = {
    {"p-ali", "علی رضایی", "1203", "+989121112233", 1'700'000'300},
    {"p-maryam", "مریم کاظمی", "1204", "", 1'700'000'200},
    {"p-percent", "سارا ۵۰% تخفیف", "1205", "+989351234567", 1'700'000'100},
    {"p-other-clinic", "علی رضایی", "2001", "", 1'700'000'400, "clinic-2"},
    {"p-server-deleted", "علی رضوی", "1206", "", 1'700'000'500, "clinic-1", true},
    {"p-local-deleted", "علی رستمی", "1207", "", 1'700'000'600, "clinic-1", false, "deleted"},
};

class PatientPickerTest : public DeskActorFixture
{
protected:
    PatientPickerTest()
    {
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // The final false leaves this second connection inactive. Patients of clinic-2 are in the
        // same database, but must not be found.
        addConnection(QStringLiteral("device-2"),
                      QStringLiteral("clinic-2"),
                      QStringLiteral("user-1"),
                      snapshot(),
                      false);
        await(database->write([](sql::Connection &c) {
            for (const PickerPatient &p : kPickerPatients)
                insertPickerPatient(c, p);
        }));
        container.overrideWithValue(db::localDatabaseProvider, database);
        // The timers belong to ui, so the shared pointer has a deleter that does nothing; a normal
        // one would free a member of the fixture.
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(&ui.timers, [](TimerSource *) {}));
        setMayCreate(true);
        ui.installToastSink(container);
    }
    // Closes the window before any member goes. The container is declared after ui and is
    // destroyed first, so a picker still on screen would be left with a container that no longer
    // exists.
    ~PatientPickerTest() override { ui.closeWindow(); }

    // The refusing case holds another permission instead of none, so the register row has to
    // depend on patient.create itself and not on there being any permission at all.
    void setMayCreate(bool may)
    {
        OperatorPermissionSnapshot snapshot;
        snapshot.permissions = may ? PermissionSet{QStringLiteral("patient.create")}
                                   : PermissionSet{QStringLiteral("appointment.create")};
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(snapshot)));
    }

    // Keeps the order of the results, so comparisons check the sorting as well as the matches.
    std::vector<QString> idsFor(const QString &query)
    {
        std::vector<QString> ids;
        for (const PatientOption &o : await(PatientPickerRepository(database).search(query)))
            ids.push_back(o.id);
        return ids;
    }

    // The callback plays the part of the owning form: it records the change and hands the option
    // back to the picker. It reads the member when it is called, so after a second showPicker() it
    // refers to the new control. Recorded changes are not cleared between calls.
    PatientPicker *showPicker(std::optional<PatientOption> selected = std::nullopt)
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        picker = new PatientPicker(container, selected, [this](const auto &option) {
            changes.push_back(option);
            picker->setSelected(option);
        });
        layout->addWidget(picker);
        // Something else to take the focus.
        other = new QLineEdit(page);
        layout->addWidget(other);
        layout->addStretch(1);
        ui.show(page, {520, 520});
        return picker;
    }

    // Text as the keyboard sends it (QTest::keyClicks cannot send Persian).
    static void type(QWidget *target, const QString &text)
    {
        testing::DeskScreenFixture::type(target, text);
    }

    // After typing, advance the timers past the pause first. The query starts only then, and until
    // it has finished the picker still counts as loading.
    void waitForOptions()
    {
        ui.waitUntil([&] { return !picker->isLoading(); });
        ui.settle();
    }

    // Reads the options the picker holds, not the rows on screen, so it also works while the
    // dropdown is closed.
    std::vector<QString> shownIds() const
    {
        std::vector<QString> ids;
        for (const PatientOption &o : picker->options())
            ids.push_back(o.id);
        return ids;
    }

    testing::DeskScreenFixture ui;
    state::ProviderContainer container;
    PatientPicker *picker = nullptr;
    QLineEdit *other = nullptr;
    // One entry per callback in order; an empty entry means that the selection was cleared.
    std::vector<std::optional<PatientOption>> changes;
};

TEST_F(PatientPickerTest, AQueryIsMatchedAsTheStoredSearchTextIsWrittenAndNeverAsAPattern)
{
    // Phone fragments match across the prefix: "0912 111" loses its space and leading zero and is
    // found as 912111 inside +989121112233. As a pattern "%%%" would match everyone and
    // "علی%رضایی" would match p-ali, so their empty results show that the sign is taken literally.
    // "50%" finds the name written with ۵۰%.
    const struct
    {
        const char *typed;
        std::vector<QString> ids;
    } cases[] = {
        // Arabic yeh and kaf are the Persian letters; the deleted, the other clinic's never show.
        {"علي", {QStringLiteral("p-ali")}},
        {"  كاظمي ", {QStringLiteral("p-maryam")}},
        // A fragment from inside a name, found through the substring index.
        {"اظمي", {QStringLiteral("p-maryam")}},
        // The file number in any digit set.
        {"1204", {QStringLiteral("p-maryam")}},
        {"۱۲۰۴", {QStringLiteral("p-maryam")}},
        {"١٢٠٤", {QStringLiteral("p-maryam")}},
        // A mobile typed as the desk says it reaches the stored E.164 number.
        {"0912 111", {QStringLiteral("p-ali")}},
        {"۰۹۳۵۱۲۳", {QStringLiteral("p-percent")}},
        // LIKE's pattern characters are plain characters.
        {"%", {QStringLiteral("p-percent")}},
        {"50%", {QStringLiteral("p-percent")}},
        {"_", {}},
        {"%%%", {}},
        {"علی%رضایی", {}},
        {"no such name", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idsFor(QString::fromUtf8(c.typed)), c.ids) << c.typed;
}

// Three spaces count as no query and give the visible patients by time of change. With thirty
// newer ones added there are 33 to choose from, and the list still stops at 20, with or without a
// search text.
TEST_F(PatientPickerTest, AnEmptyQueryListsTheMostRecentlyChangedAndEveryListStopsAtTwenty)
{
    EXPECT_EQ(
        idsFor(QStringLiteral("   ")),
        (std::vector<QString>{
            QStringLiteral("p-ali"), QStringLiteral("p-maryam"), QStringLiteral("p-percent")}));
    await(database->write([](sql::Connection &c) {
        for (int i = 0; i < 30; ++i) {
            // Named locals, because PickerPatient holds bare char pointers: the bytes must live
            // until the insert has copied them into strings.
            const QByteArray id = QByteArrayLiteral("p-many-") + QByteArray::number(i);
            const QByteArray file = QByteArray::number(3000 + i);
            insertPickerPatient(
                c, {id.constData(), "نگار امینی", file.constData(), "", 1'700'001'000 + i});
        }
    }));
    EXPECT_EQ(idsFor(QString()).size(), 20u);
    // The times rise with i, so the last one written, number 29, is the newest and leads the list.
    EXPECT_EQ(idsFor(QString()).front(), QStringLiteral("p-many-29"));
    EXPECT_EQ(idsFor(QStringLiteral("امینی")).size(), 20u);
}

// Reading by id keeps the same borders as searching. Knowing the id of a patient of the other
// clinic, or of one deleted on the server, still gives nothing.
TEST_F(PatientPickerTest, OneOptionIsReadOnlyInsideTheActiveClinic)
{
    PatientPickerRepository repository(database);
    const std::optional<PatientOption> ali = await(repository.option(QStringLiteral("p-ali")));
    ASSERT_TRUE(ali);
    EXPECT_EQ(*ali,
              (PatientOption{QStringLiteral("p-ali"),
                             QStringLiteral("علی رضایی"),
                             QStringLiteral("1203"),
                             QStringLiteral("+989121112233"),
                             false}));
    EXPECT_FALSE(await(repository.option(QStringLiteral("p-other-clinic"))));
    EXPECT_FALSE(await(repository.option(QStringLiteral("p-server-deleted"))));
}

TEST(PatientOptionTest, TheSecondLineIsTheFileNumberAndThePhoneWhenThereIsOne)
{
    // The expected text is the number in Persian digits inside a left-to-right isolate (U+2066 to
    // U+2069), led by a right-to-left mark (U+200F). A missing phone and one made only of spaces
    // give the same line, without a trailing comma.
    EXPECT_EQ(patientOptionSubtitle({QStringLiteral("p"),
                                     QStringLiteral("x"),
                                     QStringLiteral("1204"),
                                     std::nullopt,
                                     false}),
              QStringLiteral("\u200F\u2066۱۲۰۴\u2069"));
    EXPECT_EQ(patientOptionSubtitle({QStringLiteral("p"),
                                     QStringLiteral("x"),
                                     QStringLiteral("1204"),
                                     QStringLiteral("  "),
                                     false}),
              QStringLiteral("\u200F\u2066۱۲۰۴\u2069"));
    // The stored international number is shown the way it is dialled at home: +98 gives way to 0,
    // so +989121112233 becomes ۰۹۱۲۱۱۱۲۲۳۳.
    const QString withPhone = patientOptionSubtitle({QStringLiteral("p"),
                                                     QStringLiteral("x"),
                                                     QStringLiteral("1204"),
                                                     QStringLiteral("+989121112233"),
                                                     false});
    // Runs of digits only: a right-to-left mark leads, so the file number stands first, at the
    // right, and the phone keeps its own order after it.
    EXPECT_EQ(withPhone, QStringLiteral("\u200F\u2066۱۲۰۴\u2069، \u2066۰۹۱۲۱۱۱۲۲۳۳\u2069"));
    // An identifier standing where the clinic has given no number yet is not shown as one.
    EXPECT_EQ(patientOptionSubtitle({QStringLiteral("0192f3c4-5b6a-7d8e-9f01-23456789abcd"),
                                     QStringLiteral("x"),
                                     QStringLiteral("0192f3c4-5b6a-7d8e-9f01-23456789abcd"),
                                     std::nullopt,
                                     false}),
              QString());
}

// Follows one search from focus to choice and back. The states right after typing are checked
// before any timer moves, because the dropdown has to open at once with its loading row and not
// wait for the matches.
TEST_F(PatientPickerTest, FocusLoadsQuietlyTypingOpensWithTheLoadingRowAndTheMatchesFollowThePause)
{
    showPicker();
    // The load on focus needs no advance of the timers; only typing waits for a pause.
    picker->queryField()->setFocus();
    waitForOptions();
    EXPECT_FALSE(picker->isOpen()) << "focus loads but does not open";
    EXPECT_EQ(shownIds().size(), 3u);

    // Typed with the Arabic yeh, while the stored name has the Persian one, so the match also
    // depends on the normalising.
    type(picker->queryField(), QStringLiteral("مري"));
    EXPECT_TRUE(picker->isOpen());
    EXPECT_TRUE(picker->isLoading());
    ui.settle();
    EXPECT_TRUE(picker->dropdown()->isVisible());
    EXPECT_FALSE(picker->registerRow()->isVisible()) << "no register row while loading";
    // 249 and then 1 ms meet the limit of 250 exactly: a shorter pause fails the first check and a
    // longer one fails the wait that follows.
    ui.advanceMs(249);
    EXPECT_TRUE(picker->isLoading()) << "one query per pause of 250 ms";
    ui.advanceMs(1);
    waitForOptions();
    EXPECT_EQ(shownIds(), std::vector<QString>{QStringLiteral("p-maryam")});
    EXPECT_TRUE(picker->optionsList()->isVisible());

    // Down and Enter choose the row; the query stays as typed.
    QTest::keyClick(picker->queryField(), Qt::Key_Down);
    QTest::keyClick(picker->queryField(), Qt::Key_Return);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->id, QStringLiteral("p-maryam"));
    EXPECT_TRUE(picker->card()->isVisible());
    EXPECT_FALSE(picker->queryField()->isVisible());

    // Clearing shows the field again, closed and empty.
    picker->clearButton()->click();
    ui.settle();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1]);
    EXPECT_TRUE(picker->queryField()->isVisible());
    EXPECT_TRUE(picker->queryField()->text().isEmpty());
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(PatientPickerTest, NoMatchShowsItsTextAndTheRegisterRowOnlyToWhoMayCreatePatients)
{
    // Each round builds a new picker after its permission is set. "zz" occurs in none of the
    // seeded patients, so both rounds end without a match and differ only in the register row.
    for (const bool may : {true, false}) {
        setMayCreate(may);
        showPicker();
        picker->queryField()->setFocus();
        type(picker->queryField(), QStringLiteral("zz"));
        ui.advanceMs(250);
        waitForOptions();
        EXPECT_TRUE(picker->emptyLine()->isVisible());
        EXPECT_EQ(picker->emptyLine()->text(), schedule_texts::kPatientNoMatch);
        EXPECT_EQ(picker->registerRow()->isVisible(), may) << may;
    }
}

// Two ways to leave the list: a press on a row, which must still count as a choice, and a move of
// focus to another field, which closes the dropdown 150 ms later.
TEST_F(PatientPickerTest, LeavingTheFieldClosesTheDropdownAfterTheShortGraceAPressOnARowNeedsIt)
{
    showPicker();
    picker->queryField()->setFocus();
    type(picker->queryField(), QStringLiteral("علی"));
    ui.advanceMs(250);
    waitForOptions();
    ASSERT_EQ(shownIds(), std::vector<QString>{QStringLiteral("p-ali")});

    // A click on the row leaves the focus in the field and chooses it.
    const QRect row
        = picker->optionsList()->visualRect(picker->optionsList()->model()->index(0, 0));
    // visualRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(picker->optionsList()->viewport(), Qt::LeftButton, {}, row.center());
    ui.settle();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->displayName, QStringLiteral("علی رضایی"));

    // Takes the selection away from code, so that the query field is back in place of the card and
    // can have the focus again.
    picker->setSelected(std::nullopt);
    picker->queryField()->setFocus();
    // No pause is needed here, since typing alone opens the dropdown and this part only looks at
    // its closing.
    type(picker->queryField(), QStringLiteral("ی"));
    ui.settle();
    ASSERT_TRUE(picker->isOpen());
    other->setFocus();
    // Still open at 149 ms and closed at 150. Without this delay the loss of focus could remove a
    // row before the press on it had been handled.
    ui.advanceMs(149);
    EXPECT_TRUE(picker->isOpen());
    ui.advanceMs(1);
    EXPECT_FALSE(picker->isOpen());
}

TEST_F(PatientPickerTest, TheRegisterRowSelectsThePatientRegistrationNamesAndIgnoresOneItCannotFind)
{
    // Answers for the two rounds in turn: first a patient the picker may not see, then one it may.
    // The first must leave no trace in the recorded changes.
    std::vector<QString> answers{QStringLiteral("p-other-clinic"), QStringLiteral("p-maryam")};
    int opened = 0;
    container.overrideWithValue(
        patientRegisterOpenerProvider,
        PatientRegisterOpener(
            [&](QWidget *, PatientRegisterStart start) -> QCoro::Task<std::optional<QString>> {
                // What was typed in the search goes on into the registration.
                EXPECT_TRUE(start.typed.endsWith(QStringLiteral("zz")))
                    << start.typed.toStdString();
                co_return answers[std::size_t(opened++)];
            }));
    showPicker();
    // The second round types into the same picker, where text from the first may still stand. That
    // is why the opener checks only how the typed text ends.
    for (int round = 0; round < 2; ++round) {
        picker->queryField()->setFocus();
        type(picker->queryField(), QStringLiteral("zz"));
        ui.advanceMs(250);
        waitForOptions();
        ASSERT_TRUE(picker->registerRow()->isVisible());
        picker->startRegistration();
        EXPECT_FALSE(picker->isOpen());
        // The counter rises when the opener is called, which is before the picker has looked up
        // the id it was given.
        ui.waitUntil([&] { return opened == round + 1; });
        // Awaiting an empty read as well gives the picker's own lookup in the database time to
        // finish before the changes are checked.
        ui.settle([&] { await(database->read([](sql::Connection &) {})); });
    }
    // A patient of a clinic without an active connection changed nothing; the reused one is
    // chosen.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->id, QStringLiteral("p-maryam"));
}

}  // namespace
}  // namespace navira
