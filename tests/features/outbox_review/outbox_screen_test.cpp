// The review page rendered from views in an offscreen window and driven with clicks: which
// sections show, how a conflict card's state follows its action, the synced-today toggle, the
// failed read, copying a rejected action's details, and the toolbar chip.

#include "features/outbox_review/presentation/outbox_screen.h"
#include "core/widgets/desk_services.h"
#include "features/front_desk/presentation/workspace/outbox_status_chip.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace t = outbox_texts;
using json::Json;

// The id is reused in the label and the conflict id, so "a" gives "conflict-a". The group is
// stored as passed and withConflict does not set it, so a conflict needs both
// OutboxGroup::conflicts and true. Without a conflict the status stays "rejected", even for the
// syncedToday item.
OutboxItemModel item(const char *id, OutboxGroup group, bool withConflict = false)
{
    OutboxItemModel model;
    model.actionId = QString::fromLatin1(id);
    model.actionType = QStringLiteral("CreateAppointment");
    model.entityType = QStringLiteral("appointment");
    model.label = QStringLiteral("ثبت نوبت ") + model.actionId;
    model.status = QStringLiteral("rejected");
    model.group = group;
    // The parse result is dereferenced unchecked, so the literal has to stay valid ISO text.
    // 05:00Z is 08:30 in Tehran on 2026-12-22, the same day that ready() sets as today.
    model.created = *Instant::parseIso(QStringLiteral("2026-12-22T05:00:00Z"));
    model.updated = model.created;
    if (withConflict) {
        model.status = QStringLiteral("conflicted");
        // Gives the optional a value first, because the -> writes below need an object to write
        // into.
        model.conflict = OutboxConflictModel{};
        model.conflict->conflictId = QStringLiteral("conflict-") + model.actionId;
        model.conflict->conflictType = QStringLiteral("appointment_time_overlap");
        model.conflict->localSnapshot = Json{{"status", "SCHEDULED"}};
        model.conflict->serverSnapshot = Json{{"status", "CONFIRMED"}};
        // Only the second option names a permission. That difference is what lets the conflict
        // test expect a single button.
        model.conflict->options
            = {{QStringLiteral("keep_server"), QStringLiteral("سرور"), false, std::nullopt},
               {QStringLiteral("apply_mine_with_override"),
                QStringLiteral("من"),
                true,
                QStringLiteral("appointment.override")}};
    }
    return model;
}

// Holds one live screen per test. Members are destroyed in reverse order, container before
// clipboard and ui, so the window is closed in the destructor body while all of them still exist.
class OutboxScreenTest : public ::testing::Test
{
public:
    OutboxScreenTest()
    {
        // The null service has to be in place before the screen is built from this container. The
        // tests then supply state through render() alone.
        container.overrideWithValue(outboxActionServiceProvider,
                                    std::shared_ptr<OutboxActionService>());
        ui.installToastSink(container);
        // Registers the address of a member, so the registration must not outlive this fixture;
        // the destructor takes it back.
        setDeskClipboard(&clipboard);
        screen = new OutboxScreen(container);
        ui.show(screen, {1100, 900});
    }
    ~OutboxScreenTest() override
    {
        ui.closeWindow();
        // Without this reset the global clipboard hook would point at a destroyed object once the
        // test ends.
        setDeskClipboard(nullptr);
    }

    // Wraps a snapshot as a finished load with a fixed day and zone, so what is rendered does not
    // depend on the machine's date or time zone.
    OutboxScreenView ready(OutboxSnapshot snapshot) const
    {
        OutboxScreenView view;
        view.load = OutboxScreenView::Load::ready;
        view.today = QDate(2026, 12, 22);
        view.zone = QTimeZone("Asia/Tehran");
        view.snapshot = std::move(snapshot);
        return view;
    }

    // Clicks the centre of the row's first column. The event goes to the viewport because
    // visualRect() answers in viewport coordinates. Rows count from 0 and must exist, since an
    // invalid index has an empty rectangle.
    void clickRow(OutboxGroup group, int row)
    {
        DeskListView *list = screen->table(group)->view();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        ui.settle();
    }

    testing::DeskScreenFixture ui;
    FakeDeskClipboard clipboard;
    state::ProviderContainer container;
    OutboxScreen *screen = nullptr;
};

// Renders three lists in turn on the same screen, so each step depends on the state left by the
// one before. Expansion has to follow the action id, not the row: "b" moves from row 1 to row 0
// and must stay open.
TEST_F(OutboxScreenTest, ConflictCardsKeepTheirOwnStateWhateverTheListDoes)
{
    OutboxSnapshot two;
    two.conflicts
        = {item("a", OutboxGroup::conflicts, true), item("b", OutboxGroup::conflicts, true)};
    screen->render(ready(two));
    ui.settle();
    EXPECT_TRUE(screen->conflictPanels().empty()) << "two conflicts start collapsed";

    clickRow(OutboxGroup::conflicts, 1);
    ASSERT_EQ(screen->conflictPanels().size(), 1u);
    EXPECT_TRUE(screen->cardOf(QStringLiteral("b"))->expanded);
    EXPECT_FALSE(screen->cardOf(QStringLiteral("a"))->expanded);
    // Without the permission only "keep_server" is offered; no rebook, so no new time.
    ConflictPanel *panel = screen->conflictPanels().front();
    // Stops the test here if the count is wrong, as front() on an empty list is undefined.
    ASSERT_EQ(panel->optionButtons().size(), 1u);
    EXPECT_EQ(panel->optionButtons().front()->text(), u"سرور");
    EXPECT_FALSE(panel->pickNewTimeButton());

    // "a" is settled and leaves; "b" stays as it was, "a" is forgotten.
    OutboxSnapshot one;
    // Reuses the same item, so the action id matches the card that is already open.
    one.conflicts = {two.conflicts[1]};
    screen->render(ready(one));
    ui.settle();
    EXPECT_TRUE(screen->cardOf(QStringLiteral("b"))->expanded);
    EXPECT_FALSE(screen->cardOf(QStringLiteral("a")));
    // "b" is now row 0, and a second click on an open card collapses it.
    clickRow(OutboxGroup::conflicts, 0);
    EXPECT_TRUE(screen->conflictPanels().empty());

    // A list that starts with one conflict shows it expanded.
    OutboxSnapshot fresh;
    fresh.conflicts = {item("c", OutboxGroup::conflicts, true)};
    screen->render(ready(fresh));
    ui.settle();
    EXPECT_EQ(screen->conflictPanels().size(), 1u);
}

TEST_F(OutboxScreenTest, SectionsShowOnlyWhatIsThere)
{
    OutboxSnapshot synced;
    // One synced item and no other work: the section shows, its table stays folded, and the
    // all-synced line must not appear beside it.
    synced.syncedToday = {item("d", OutboxGroup::syncedToday)};
    screen->render(ready(synced));
    ui.settle();
    EXPECT_TRUE(screen->section(OutboxGroup::syncedToday)->isVisible());
    EXPECT_FALSE(screen->table(OutboxGroup::syncedToday)->isVisible()) << "hidden at first";
    EXPECT_FALSE(screen->stateLine()->isVisible()) << "no all-synced card";
    EXPECT_FALSE(screen->section(OutboxGroup::conflicts)->isVisible());
    QTest::mouseClick(screen->syncedTodayToggle(), Qt::LeftButton);
    ui.settle();
    EXPECT_TRUE(screen->table(OutboxGroup::syncedToday)->isVisible());
    EXPECT_EQ(screen->syncedTodayToggle()->accessibleName(), t::kHide);

    // An empty snapshot is what brings up the all-synced line; the earlier render with one synced
    // item did not.
    screen->render(ready({}));
    ui.settle();
    EXPECT_TRUE(screen->stateLine()->isVisible());
    EXPECT_EQ(screen->stateLine()->text(), t::kAllSynced);

    OutboxScreenView failed;
    // Only the load state is set. The failure text has to replace the all-synced text left by the
    // previous render.
    failed.load = OutboxScreenView::Load::failed;
    screen->render(failed);
    ui.settle();
    EXPECT_EQ(screen->stateLine()->text(), t::kReadFailed);
    EXPECT_FALSE(screen->section(OutboxGroup::syncedToday)->isVisible());
}

TEST_F(OutboxScreenTest, ARejectedCardCopiesOnlyItsSupportReport)
{
    OutboxItemModel refused = item("r", OutboxGroup::rejected);
    // The payload holds a patient's name and the response holds the error. The copied text must
    // carry the second and never the first.
    refused.payload = Json{{"display_name", "زهرا احمدی"}};
    refused.response = Json{
        {"error", {{"code", "FORBIDDEN"}, {"request_id", "req-9"}, {"message", "اجازه ندارید"}}}};
    OutboxSnapshot snapshot;
    // Another rejected item sits at row 0, so a copy taken from the wrong row would show action_id
    // "first" instead of "r".
    snapshot.rejected = {item("first", OutboxGroup::rejected), refused};
    screen->render(ready(snapshot));
    ui.settle();
    clickRow(OutboxGroup::rejected, 1);
    const auto hints
        = screen->rejectedDetail()->findChildren<QLabel *>(QStringLiteral("recoveryHint"));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints.front()->text(), t::kHintForbidden);
    QAbstractButton *copy = nullptr;
    // findChildren() also returns hidden descendants, so the visibility test is needed to pick a
    // button that can be clicked.
    for (QAbstractButton *button : screen->rejectedDetail()->findChildren<QAbstractButton *>()) {
        if (button->text() == t::kCopyDetails && button->isVisible())
            copy = button;
    }
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    ui.settle();
    const Json copied = Json::parse(clipboard.text().toStdString());
    EXPECT_EQ(copied["action_id"], "r");
    EXPECT_EQ(copied["error"]["request_id"], "req-9");
    EXPECT_EQ(clipboard.text().indexOf(QStringLiteral("زهرا")), -1);
    // Checks the raw text for a line break and two spaces before the key, because the parsed JSON
    // above would look the same without indentation.
    EXPECT_TRUE(clipboard.text().contains(QStringLiteral("\n  \"action_id\"")));
}

// Keeping the server's version of a counter payment leaves the cash in the drawer: its conflict
// card says the money becomes money to return before anything is pressed; another action's card
// says nothing of money.
TEST_F(OutboxScreenTest, ACounterPaymentsConflictCardSaysItsMoneyBecomesMoneyToReturn)
{
    // The card lookup only proves that the id has a card; the note is then searched for across the
    // whole screen. The answer belongs to that card only while a single conflict is rendered,
    // which both callers assert first.
    const auto noteOf = [&](const QString &id) -> QLabel * {
        const auto *card = screen->cardOf(id);
        if (!card)
            return nullptr;
        for (QLabel *note : screen->findChildren<QLabel *>(QStringLiteral("paymentToReturnNote")))
            if (note->isVisible())
                return note;
        return nullptr;
    };
    OutboxSnapshot booking;
    // The counterexample: item() makes a CreateAppointment, whose conflict card must show no note
    // about money.
    booking.conflicts = {item("booking", OutboxGroup::conflicts, true)};
    screen->render(ready(booking));
    ui.settle();
    ASSERT_EQ(screen->conflictPanels().size(), 1u);
    EXPECT_FALSE(noteOf(QStringLiteral("booking")));

    OutboxItemModel payment = item("pay", OutboxGroup::conflicts, true);
    payment.actionType = QStringLiteral("RecordAppointmentCounterPayment");
    payment.label = QStringLiteral("دریافت پرداخت");
    OutboxSnapshot paid;
    paid.conflicts = {payment};
    screen->render(ready(paid));
    ui.settle();
    ASSERT_EQ(screen->conflictPanels().size(), 1u);
    QLabel *note = noteOf(QStringLiteral("pay"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), t::kPaymentKeptServerToReturn);
}

// Drives the chip directly with states, without the screen. Counts come out in Persian digits, so
// 1 becomes "۱", and the tone selects both the wording and the tip.
TEST_F(OutboxScreenTest, TheChipCountsConflictsFirstAndHidesWithoutWork)
{
    OutboxStatusChip chip(nullptr);
    chip.render({OutboxChipState::Tone::conflicts, 1});
    EXPECT_FALSE(chip.isHidden());
    EXPECT_EQ(chip.text(), QStringLiteral("۱ تداخل"));
    EXPECT_EQ(chip.accessibleName(), t::kChipConflictsTip);
    chip.render({OutboxChipState::Tone::unsent, 2});
    EXPECT_EQ(chip.text(), QStringLiteral("۲ ارسال نشد"));
    EXPECT_EQ(chip.toolTip(), t::kChipUnsentTip);
    // A default state stands for no work and must hide the chip even though it was just showing
    // two unsent actions.
    chip.render({});
    EXPECT_TRUE(chip.isHidden());
}

}  // namespace
}  // namespace navira
