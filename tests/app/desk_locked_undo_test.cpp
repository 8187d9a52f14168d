// The composed desk's undo offers and the lock, by keys and clicks against the fake clinic: the
// lock takes the offers away, nothing is undone behind it, and each action keeps its window and
// reaches the server once after the unlock.
#include "app/composed_desk_fixture.h"

#include "features/shell/presentation/shell_sidebar.h"

namespace navira::app {
namespace {

class DeskLockedUndoTest : public ComposedDeskTest
{
protected:
    // The undo offers the desk's toasts hold now.
    std::vector<DeskToastData> undoOffers() const
    {
        std::vector<DeskToastData> offers;
        for (const DeskToastData &toast : toasts().state())
            if (toast.undoOffer)
                offers.push_back(toast);
        return offers;
    }
    // The day notes of the mirror with that body.
    qint64 notesInMirror(const QString &body) const
    {
        return mirrorValue(
                   QStringLiteral("SELECT COUNT(*) FROM day_notes WHERE body = '%1'").arg(body))
            .toInt64();
    }
    std::ptrdiff_t notesOnServer(const QString &body) const
    {
        const auto notes = m_clinic->records("day_notes");
        return std::count_if(notes.begin(), notes.end(), [&](const auto &note) {
            return note.value("body", std::string()) == body.toStdString();
        });
    }
};

// A day note typed into the strip offers its undo; the sidebar's lock takes the offer away, and
// its «برگرداندن» pressed behind the lock (as a click that reached the card as it went) undoes
// nothing. After the PIN unlock no offer comes back, and the note reaches the server once.
TEST_F(DeskLockedUndoTest, TheLockTakesTheUndoOfferAwayAndTheActionIsSentOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    DayNotesStrip *strip = frontDesk()->notesStrip();
    ASSERT_TRUE(tabTo("frontDeskNotes"));
    press(Qt::Key_Space);
    ASSERT_TRUE(reaches([&] { return strip->panel() && focused() == strip->panel()->input(); }));
    const QString body = QStringLiteral("کلید انبار پیش منشی شیفت عصر است");
    typeText(body);
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    const QString actionId = queuedActionId("CreateDayNote");
    ASSERT_FALSE(actionId.isEmpty());
    const std::vector<DeskToastData> offers = undoOffers();
    ASSERT_EQ(offers.size(), 1u);
    const auto undoAction = std::find_if(
        offers.front().actions.begin(), offers.front().actions.end(), [](const auto &action) {
            return action.label == undo_texts::kUndoAction;
        });
    ASSERT_NE(undoAction, offers.front().actions.end());
    const std::function<void()> undo = undoAction->onPressed;

    // The sidebar's lock.
    const ShellSidebar *sidebar = shown<ShellSidebar>();
    ASSERT_NE(sidebar, nullptr);
    QTest::mouseClick(sidebar->lockButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        return root().lockState().isLocked && path() == QLatin1String(desk_paths::kLock)
               && phaseIs(LockPhase::pinForExistingSetup);
    })) << where();
    EXPECT_TRUE(undoOffers().empty()) << "an undo offer stays over the lock screen";
    EXPECT_EQ(shownButton(undo_texts::kUndoAction), nullptr);
    EXPECT_EQ(shownButton(undo_texts::kSendNowAction), nullptr);

    // Pressed behind the lock: nothing is withdrawn or reverted (the read below waits for
    // whatever the press queued on the database).
    const ToastWatch watch(toasts());
    undo();
    EXPECT_EQ(notesInMirror(body), 1);
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE"
                                         " client_action_id = '%1'")
                              .arg(actionId))
                  .toInt64(),
              1)
        << "undone behind the lock";
    EXPECT_EQ(watch.count(), 0u) << "a toast over the lock screen";

    // Unlocked by PIN: the offer does not come back, and the note is sent as any other.
    ASSERT_TRUE(reaches([&] { return focusIsIn("lockPinInput"); }));
    type(QString::fromLatin1(kPin));
    ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }))
        << where();
    EXPECT_TRUE(undoOffers().empty());
    ASSERT_TRUE(sent({actionId}));
    EXPECT_EQ(notesOnServer(body), 1);
    EXPECT_EQ(pushesOf(actionId), 1u);
}

}  // namespace
}  // namespace navira::app
