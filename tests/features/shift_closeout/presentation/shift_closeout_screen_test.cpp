// The close-out page in an offscreen window: the band of each verdict, the open work and where its
// rows lead, the states, and the three actions with their toasts over a real encrypted mirror.

#include "core/session/desk_actor_fixture.h"
#include "features/shift_closeout/closeout_samples.h"
#include "support/screen/desk_screen_fixture.h"

#include "core/db/local_database_providers.h"
#include "core/navigation/desk_routes.h"
#include "core/navigation/router_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/session/session_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_toast.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"
#include "features/shift_closeout/shift_closeout_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = shift_closeout_texts;
using testing::closeoutAppointment;

// The texts hold Persian in UTF-8, so fromLatin1 would garble them and no comparison would match.
QString closeoutScreenText(const char *text)
{
    return QString::fromUtf8(text);
}

// Fills in only the report. The saved close-out stays unset, so a test that wants the saved card
// must add it to the view.
ShiftCloseoutView closeoutView(const CloseoutInputs &inputs)
{
    ShiftCloseoutView view;
    view.report = ShiftCloseoutReportValue::data(ShiftCloseoutReport::of(inputs));
    return view;
}

// Renders handmade views on a screen that is never bound, so nothing but show() changes what it
// displays. The buttons still work through the container, against the fixture's database, router
// and toast sink.
class ShiftCloseoutScreenTest : public DeskActorFixture
{
public:
    // Overrides come before the screen is built from the container, and the record opener is added
    // before the registry is handed over as const.
    ShiftCloseoutScreenTest()
    {
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(deskActorRepositoryProvider, repository);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        // Starts on the close-out page, so arriving at the conflicts page can only come from a
        // clicked row.
        container.overrideWithValue(
            routerProvider,
            std::make_shared<router::Router>(deskRoutes(),
                                             QString::fromLatin1(desk_paths::kShiftCloseout)));
        auto registry = std::make_shared<DeskFeatureRegistry>();
        // Stands in for the real appointment panel: it notes the id, which shows where a row leads
        // without opening anything.
        registry->addRecordOpener(
            {DeskRecordKind::appointment,
             [this](state::ProviderContainer &, QWidget *, const QString &id) {
                 opened.push_back(id);
             }});
        container.overrideWithValue(deskFeatureRegistryProvider,
                                    std::shared_ptr<const DeskFeatureRegistry>(registry));
        ui.installToastSink(container);
        screen = new ShiftCloseoutScreen(container);
        ui.show(screen, {1100, 1400});
    }
    // The window is closed in the destructor's body, while the container that the screen was built
    // from is still alive; members are destroyed only afterwards.
    ~ShiftCloseoutScreenTest() override { ui.closeWindow(); }

    void show(const ShiftCloseoutView &view)
    {
        screen->render(view);
        ui.settle();
    }

    // The newest toast's title, message and kind.
    std::optional<DeskToastData> lastToast() const
    {
        // The newest card is the last in the list. The result is a copy, empty when no toast has
        // been shown.
        const std::vector<DeskToastData> &shown = ui.toastCards.state();
        if (shown.empty())
            return std::nullopt;
        return shown.back();
    }

    // Gives the fixture a connected clinic. Without this call there is no active clinic and a save
    // must fail, which one test below relies on.
    void connect()
    {
        addConnection(QStringLiteral("conn-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot("s1", 1, "2026-03-01T12:00:00Z"));
    }

    // Ids passed to the record opener, in the order of the clicks.
    std::vector<QString> opened;
    state::ProviderContainer container;
    testing::DeskScreenFixture ui;
    ShiftCloseoutScreen *screen = nullptr;
};

// The table covers three verdicts, each clean and not clean. Cleanliness changes the band only
// when settled: conflicts stay danger and a waiting queue stays caution either way.
TEST(ShiftCloseoutBandTest, EachVerdictHasItsToneAndGlyph)
{
    struct Case
    {
        CloseoutSyncState verdict;
        bool clean;
        CloseoutBand band;
    };
    const Case cases[] = {
        {CloseoutSyncState::conflicted, true, {CloseoutTone::danger, NvGlyphId::Critical}},
        {CloseoutSyncState::conflicted, false, {CloseoutTone::danger, NvGlyphId::Critical}},
        {CloseoutSyncState::pending, true, {CloseoutTone::caution, NvGlyphId::Upload}},
        {CloseoutSyncState::pending, false, {CloseoutTone::caution, NvGlyphId::Upload}},
        {CloseoutSyncState::settled, true, {CloseoutTone::success, NvGlyphId::Credential}},
        {CloseoutSyncState::settled, false, {CloseoutTone::caution, NvGlyphId::Pending}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(closeoutBandOf(c.verdict, c.clean), c.band) << int(c.verdict) << c.clean;
}

// The sample's one paid appointment and one payment are removed, so each section must show its
// empty text and the total must read zero, while the verdict stays settled and clean.
TEST_F(ShiftCloseoutScreenTest, AQuietDayShowsTheReadyBandAndNothingOpen)
{
    CloseoutInputs inputs = testing::quietCloseoutInputs();
    inputs.appointments.clear();
    inputs.payments.clear();
    show(closeoutView(inputs));
    ASSERT_TRUE(screen->band());
    EXPECT_EQ(*screen->band(), (CloseoutBand{CloseoutTone::success, NvGlyphId::Credential}));
    const QStringList shown = screen->shownTexts();
    EXPECT_TRUE(shown.contains(closeoutScreenText(texts::kLabelReady)));
    EXPECT_TRUE(shown.contains(closeoutScreenText(texts::kNothingOpen)));
    EXPECT_TRUE(shown.contains(closeoutScreenText(texts::kNoReceipts)));
    EXPECT_TRUE(shown.contains(QStringLiteral("۰ تومان")));
    EXPECT_TRUE(shown.contains(closeoutScreenText(texts::kNoNotesToday)));
    EXPECT_TRUE(screen->openRows().empty());
    // The view carries no saved close-out, so there must be no card for one.
    EXPECT_EQ(screen->savedCard(), nullptr);
}

TEST_F(ShiftCloseoutScreenTest, FutureAppointmentsAloneNeedAttentionWithNothingOpen)
{
    // The appointment starts at 17:00Z and the clock stands at 14:30Z. It is not yet open work, so
    // no row appears, but it is undecided, so the day is settled without being clean.
    CloseoutInputs inputs = testing::quietCloseoutInputs();
    inputs.appointments = {
        closeoutAppointment("2026-03-01T17:00:00.000Z", QStringLiteral("کاوه شریفی"), "SCHEDULED")};
    show(closeoutView(inputs));
    EXPECT_EQ(*screen->band(), (CloseoutBand{CloseoutTone::caution, NvGlyphId::Pending}));
    const QStringList shown = screen->shownTexts();
    EXPECT_TRUE(shown.contains(closeoutScreenText(texts::kLabelNeedsAttention)));
    EXPECT_TRUE(screen->openRows().empty());
    // Reads "0 of 1" decided. The line saying nothing is open must be absent too, even though
    // there are no rows.
    EXPECT_TRUE(shown.contains(QStringLiteral("۰ از ۱") + closeoutScreenText(texts::kDecidedEnd)));
    EXPECT_FALSE(shown.contains(closeoutScreenText(texts::kNothingOpen)));
}

// Rows come in a fixed order: conflicts, rejected actions, then appointments. Of the three
// appointments two are listed, one past and still confirmed, one completed but unpaid; the one at
// 16:00Z is still to come.
TEST_F(ShiftCloseoutScreenTest, OpenWorkListsItsRowsInOrderAndEachLeadsOn)
{
    show(closeoutView(testing::troubledCloseoutInputs()));
    EXPECT_EQ(*screen->band(), (CloseoutBand{CloseoutTone::danger, NvGlyphId::Critical}));
    QStringList titles;
    // The accessible names must hold the patient's name as typed, with its ampersand and angle
    // brackets unescaped.
    for (QAbstractButton *row : screen->openRows())
        titles << row->accessibleName();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("۱ تداخل باز"),
                           QStringLiteral("۱ اقدام ردشده"),
                           QStringLiteral("علی & <رضایی>"),
                           QStringLiteral("نرگس صالحی")}));
    const QStringList shown = screen->shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("در صف ارسال: ۲، تعارض باز: ۱، ردشده: ۱، ")
                               + testing::troubledCloseoutInputs().lastSyncLabel));
    // Three receipts are unsynced: p-2 and p-3 are pending and p-4 needs review. The cash line
    // adds the first two, 450,000 + 300,000 = 750,000.
    EXPECT_TRUE(shown.contains(QStringLiteral("۳") + closeoutScreenText(texts::kUnsyncedReceipts)));
    EXPECT_TRUE(shown.contains(QStringLiteral("نقد، ۷۵۰٬۰۰۰ تومان")));

    // Row 3 is appointment 1, because the conflict row and the rejected row come first.
    QTest::mouseClick(screen->openRows()[3], Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], testing::troubledCloseoutInputs().appointments[1].id);
    // A rejected action leads to the conflicts page; it has no page of its own here.
    QTest::mouseClick(screen->openRows()[1], Qt::LeftButton);
    EXPECT_EQ(container.read(routerProvider)->currentLocation().path(),
              QString::fromLatin1(desk_paths::kConflicts));
}

// Without a report there is nothing to judge or save, so the error panel replaces the band and the
// save button alike.
TEST_F(ShiftCloseoutScreenTest, AReportThatFailsShowsItsErrorWithARetry)
{
    ShiftCloseoutView view;
    view.report = ShiftCloseoutReportValue::error(
        std::make_exception_ptr(std::runtime_error("schedule not read")));
    show(view);
    ASSERT_NE(screen->statePanel(), nullptr);
    EXPECT_TRUE(screen->shownTexts().contains(closeoutScreenText(texts::kReportFailed)));
    EXPECT_EQ(screen->band(), std::nullopt);
    EXPECT_EQ(screen->saveButton(), nullptr);
}

TEST_F(ShiftCloseoutScreenTest, ABlankHandoffNoteAddsNothing)
{
    // A rendered report is needed first, since the hand-off field and its button are used right
    // away.
    show(closeoutView(testing::quietCloseoutInputs()));
    screen->handoffField()->setPlainText(QStringLiteral("   \n  "));
    QTest::mouseClick(screen->handoffButton(), Qt::LeftButton);
    ui.settle();
    // Whitespace alone, line feeds included, must be dropped silently: no write begins, and
    // neither a toast nor an error is raised.
    EXPECT_FALSE(screen->isAddingNote());
    EXPECT_EQ(lastToast(), std::nullopt);
    EXPECT_TRUE(ui.toasts->errors.empty());
    // The field takes no more than the server keeps.
    screen->handoffField()->setPlainText(QString(2100, QChar(u'ن')));
    EXPECT_EQ(screen->handoffField()->toPlainText().size(), kDayNoteBodyMaxLength);
}

// connect() is not called, so the save finds no active clinic. The toast shows a general message,
// and the table is read only after that toast, when the attempt is over.
TEST_F(ShiftCloseoutScreenTest, ASaveWithoutAClinicFailsAndWritesNothing)
{
    show(closeoutView(testing::quietCloseoutInputs()));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ui.waitUntil([&] { return lastToast().has_value(); });
    EXPECT_EQ(lastToast()->title, closeoutScreenText(texts::kSaveFailed));
    EXPECT_EQ(lastToast()->message, QStringLiteral("خطایی رخ داد"));
    EXPECT_EQ(lastToast()->variant, DeskToastVariant::error);
    const auto rows = await(database->read(
        [](sql::Connection &c) { return db::select<db::ShiftCloseoutSavesTable>(c); }));
    EXPECT_TRUE(rows.empty());
}

TEST_F(ShiftCloseoutScreenTest, AProvisionalSaveWarnsAndASettledOneConfirms)
{
    connect();
    CloseoutInputs inputs = testing::quietCloseoutInputs();
    // One queued action makes the verdict pending, and a close-out saved in that state is
    // provisional.
    inputs.queuedCount = 1;
    show(closeoutView(inputs));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ui.waitUntil([&] { return lastToast().has_value(); });
    EXPECT_EQ(lastToast()->title, closeoutScreenText(texts::kSaved));
    EXPECT_EQ(lastToast()->message, closeoutScreenText(texts::kProvisional));
    EXPECT_EQ(lastToast()->variant, DeskToastVariant::warning);

    // The saved card shows the provisional badge.
    ShiftCloseoutRepository saves(database, repository, std::make_shared<ServerTime>(clock));
    const CloseoutClinicIds ids = await(saves.activeClinicIds());
    ShiftCloseoutView withSave = closeoutView(inputs);
    // The unbound screen does not pick up the new save by itself, so the stored record is put into
    // the view by hand.
    withSave.saved = await(saves.forDay(ids, inputs.day));
    show(withSave);
    ASSERT_NE(screen->savedCard(), nullptr);
    EXPECT_TRUE(screen->shownTexts().contains(closeoutScreenText(texts::kProvisional)));
    EXPECT_TRUE(screen->shownTexts().contains(closeoutScreenText(texts::kLastSave)));

    // The first save's toast may still be showing, so waiting for any toast would end at once. The
    // wait is for the number of cards to grow.
    const int before = int(ui.toastCards.state().size());
    // With the queue empty the same day is settled, and saving it again must give a plain success
    // without the provisional message.
    inputs.queuedCount = 0;
    show(closeoutView(inputs));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ui.waitUntil([&] { return int(ui.toastCards.state().size()) > before; });
    EXPECT_EQ(lastToast()->title, closeoutScreenText(texts::kSaved));
    EXPECT_TRUE(lastToast()->message.isEmpty());
    EXPECT_EQ(lastToast()->variant, DeskToastVariant::success);
    // After two saves for one day, forDay must return the later, settled one.
    EXPECT_FALSE(await(saves.forDay(ids, inputs.day))->isProvisional);
}

}  // namespace
}  // namespace navira
