// The shift close-out's handover list on the composed desk against the fake clinic: a note the
// server refused hands nothing over to the next shift.
#include "app/composed_desk_fixture.h"
#include "features/shift_closeout/presentation/shift_closeout_screen.h"

#include <QPlainTextEdit>

namespace navira::app {
namespace {

class DeskCloseoutHandoverTest : public ComposedDeskTest
{
protected:
    ShiftCloseoutScreen *closeout() const { return shown<ShiftCloseoutScreen>(); }
    // Nullopt means no screen or no report yet, as opposed to a loaded report with an empty list,
    // so a wait for a note to vanish cannot pass on a report that is still loading.
    std::optional<QStringList> handedOver() const
    {
        const ShiftCloseoutScreen *screen = closeout();
        if (!screen || !screen->view().report.value())
            return std::nullopt;
        return screen->view().report.value()->handoffNotes;
    }
};

TEST_F(DeskCloseoutHandoverTest, ANoteTheServerRefusedLeavesTheHandoverList)
{
    signInToTodaysFrontDesk();
    // A fatal assertion in the sign-in helper returns only from the helper, so the test has to
    // stop itself here.
    if (HasFatalFailure())
        return;
    root().router().go(QString::fromLatin1(desk_paths::kShiftCloseout));
    ASSERT_TRUE(reaches([&] { return closeout() && handedOver(); })) << where();

    // Set before the note is written, so its first send already meets the refusal.
    m_clinic->rejectActionsOfType("CreateDayNote");
    const QString body = QStringLiteral("کلید کمد داروها نزد نگهبان است");
    // The viewport is what receives mouse events in a scrolling text edit.
    QTest::mouseClick(closeout()->handoffField()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == closeout()->handoffField(); }));
    typeText(body);
    ASSERT_TRUE(reaches([&] { return closeout()->handoffButton()->isEnabled(); }));
    QTest::mouseClick(closeout()->handoffButton(), Qt::LeftButton);
    // Written on this desk, the note is handed over at once.
    ASSERT_TRUE(reaches([&] { return handedOver() && handedOver()->contains(body); }));

    const QString action = queuedActionId("CreateDayNote");
    ASSERT_FALSE(action.isEmpty());
    ASSERT_TRUE(sendNow());
    // Waits for the server's verdict and for the sync to come to rest with nothing pending; the
    // verdict is dereferenced below, so it must exist by then.
    ASSERT_TRUE(reaches([&] {
        return m_clinic->actionVerdict(action.toStdString()) && !syncRunning()
               && sync().pendingCount == 0;
    }));
    ASSERT_EQ(m_clinic->actionVerdict(action.toStdString())->value("status", std::string()),
              "rejected_validation");
    EXPECT_TRUE(reaches([&] { return handedOver() && !handedOver()->contains(body); }))
        << handedOver().value_or(QStringList()).join(u'|').toStdString();
    m_clinic->rejectActionsOfType("");
}

}  // namespace
}  // namespace navira::app
