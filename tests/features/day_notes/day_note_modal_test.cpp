// The day-note dialog driven by keys and clicks over a real mirror: an empty text is refused
// under the field, the text stops at the server's limit with the count shown, the chosen
// visibility is saved, and a refused save keeps the dialog and what was typed.

#include "features/day_notes/presentation/day_note_modal.h"
#include "core/actions/desk_action_fixture.h"
#include "core/db/tables/calendar_tables.h"
#include "core/forms/desk_submit_button.h"
#include "features/day_notes/application/day_notes_repository.h"
#include "features/day_notes/day_notes_texts.h"
#include "support/screen/desk_screen_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = day_notes_texts;
using Notes = db::DayNotesTable;

// The constructor opens the dialog, so each test starts with it on screen for 1 March 2026, over
// an active connection of user-1 to clinic-1.
class DayNoteModalTest : public DeskActionFixture
{
public:
    DayNoteModalTest()
    {
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // The dialog takes its repository from the container, so the override has to be in place
        // before the dialog is built. It uses the fixture's database, which lets stored() see what
        // the dialog saves.
        container.overrideWithValue(dayNotesRepositoryProvider,
                                    std::make_shared<DayNotesRepository>(
                                        database,
                                        std::make_shared<DeskActorRepository>(database, clock),
                                        pipeline,
                                        clock,
                                        std::make_shared<ServerTime>(clock)));
        ui.installToastSink(container);
        ui.show(new QWidget);
        modal = new DayNoteModal(container, QDate(2026, 3, 1));
        modal->openDialog(ui.window());
        ui.settle();
    }
    // Members are destroyed in reverse order, the container before `ui`. Closing the window here
    // takes the widgets down while the container they use still exists.
    ~DayNoteModalTest() override { ui.closeWindow(); }

    // Reads the table without a filter, so a row written by mistake would show up whatever its
    // clinic or day.
    std::vector<db::DayNote> stored()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Notes>(c); }));
    }
    // Asks the window for open overlays instead of asking `modal`, so it can still be called once
    // the dialog has gone.
    bool closed() const { return ui.openOverlays() == 0; }

    testing::DeskScreenFixture ui;
    state::ProviderContainer container;
    DayNoteModal *modal = nullptr;
};

TEST_F(DayNoteModalTest, AnEmptyTextIsRefusedUnderTheFieldAndNothingIsSaved)
{
    EXPECT_EQ(QApplication::focusWidget(), modal->bodyEdit()) << "the text takes the keyboard";
    QTest::sendKeyEvent(QTest::KeyAction::Click,
                        modal->bodyEdit(),
                        Qt::Key_Space,
                        QStringLiteral("  "),
                        Qt::NoModifier);
    QTest::keyClick(modal->bodyEdit(), Qt::Key_Return);
    // The field holds nothing but white space at this point, which must count as empty.
    modal->addButton()->click();
    ui.settle();
    EXPECT_TRUE(modal->errorLine()->isVisible());
    EXPECT_EQ(modal->errorLine()->text(), texts::kBodyRequired);
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(closed());
}

TEST_F(DayNoteModalTest, TheTextStopsAtTheServersLimitWithTheCountShown)
{
    // Set in one go and 40 characters too long, so the limit has to hold for inserted text as well
    // as for single keys: 2040 characters go in and 2000 stay.
    modal->bodyEdit()->setPlainText(QString(kDayNoteBodyMaxLength + 40, QChar(u'ی')));
    EXPECT_EQ(modal->bodyEdit()->toPlainText().size(), kDayNoteBodyMaxLength);
    EXPECT_EQ(modal->countLine()->text(), QStringLiteral("۲۰۰۰ / ۲۰۰۰"));
    modal->addButton()->click();
    // Saving runs on after the click; reading the table before the dialog has closed could find it
    // still empty.
    ui.waitUntil([this] { return closed(); });
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].body.size(), kDayNoteBodyMaxLength);
}

TEST_F(DayNoteModalTest, TheChosenVisibilityAndDayAreSaved)
{
    // One key event carries the whole text, so the field takes it as typed input without a key for
    // each letter.
    QTest::sendKeyEvent(QTest::KeyAction::Click,
                        modal->bodyEdit(),
                        Qt::Key_unknown,
                        QStringLiteral("فقط برای من"),
                        Qt::NoModifier);
    modal->privateSegment()->click();
    modal->setDay(QDate(2026, 3, 4));
    modal->addButton()->click();
    EXPECT_TRUE(modal->isSaving());
    modal->addButton()->click();  // a second press while saving does nothing
    ui.waitUntil([this] { return closed(); });
    const std::vector<db::DayNote> notes = stored();
    // Exactly one row also proves that the second press did not save again.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].visibility, QStringLiteral("PRIVATE"));
    EXPECT_EQ(notes[0].body, QStringLiteral("فقط برای من"));
    // The note is stored at the server-zone midnight of the chosen day, not at the time of saving
    // or on the day the dialog opened with.
    EXPECT_EQ(notes[0].noteDate, ServerTime(clock).serverMidnight(QDate(2026, 3, 4)).instant());
}

TEST_F(DayNoteModalTest, ARefusedSaveKeepsTheDialogAndTheText)
{
    // The connection ends while the dialog is already open, so the refusal comes from the save
    // itself.
    await(database->write(
        [](sql::Connection &c) { c.execute("UPDATE clinic_connections SET is_active = 0"); }));
    QTest::sendKeyEvent(QTest::KeyAction::Click,
                        modal->bodyEdit(),
                        Qt::Key_unknown,
                        QStringLiteral("یادداشت"),
                        Qt::NoModifier);
    modal->addButton()->click();
    // Waits for the save to end rather than for the dialog to close, since here it must stay open.
    ui.waitUntil([this] { return !modal->isSaving(); });
    EXPECT_FALSE(closed());
    EXPECT_EQ(modal->bodyEdit()->toPlainText(), QStringLiteral("یادداشت"));
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace navira
