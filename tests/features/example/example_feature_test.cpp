/*
 * Drives the example feature from the registry through the screen and the dialog down to the
 * database, and back up through the undo toast. The fixture overrides the container's providers so
 * that screen, write pipeline and undo coordinator share one database, clock and timer source,
 * then registers the feature. The tests ask the registry for a page, act on it with mouse and
 * keys, wait for the view to change, and compare what is shown with the rows in the notes and
 * outbox tables.
 */
#include "features/example/example_feature.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/calendar_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/forms/desk_form.h"
#include "core/forms/desk_form_field.h"
#include "core/session/desk_actor_fixture.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "features/example/application/example_note_providers.h"
#include "features/example/example_texts.h"
#include "features/example/presentation/example_note_dialog.h"
#include "features/example/presentation/example_notes_screen.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimeZone>

namespace navira {
namespace {

using Notes = db::DayNotesTable;
using Outbox = db::SyncOutboxTable;

// Takes the place of a real sync request. The count rises when the task's body runs, so `count`
// must still be there at that moment.
QCoro::Task<> countSync(int *count)
{
    ++*count;
    co_return;
}

// The example feature over a real encrypted mirror (the workstation fixture's): the desk's
// pipeline and undo coordinator from the container, the coordinator's toasts on the screen
// fixture's window, its clock and timers driven by hand.
class ExampleFeatureTest : public DeskActorFixture
{
protected:
    ExampleFeatureTest()
    {
        // The assertions query this same database directly, so noteRows() and actionRows() see
        // what the dialog wrote without going through the screen.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, timers);
        container.overrideWithValue(
            deskSyncRequestProvider,
            DeskUndoCoordinator::SyncRequest([this] { return countSync(&syncRequests); }));
        // A factory, not a ready value, so that disposal is tied to the provider. The onDispose
        // callback holds its own shared_ptr, which keeps the coordinator alive until dispose() has
        // run.
        container.overrideWith(deskUndoCoordinatorProvider, [this](state::Ref &ref) {
            auto coordinator = std::make_shared<DeskUndoCoordinator>(
                database, clock, timers, ui.toastCards, ref.watch(deskSyncRequestProvider));
            ref.onDispose([coordinator] { coordinator->dispose(); });
            return coordinator;
        });
        container.overrideWithValue(exampleDraftScopeProvider,
                                    OutboxDraftScope{QStringLiteral("clinic-1"),
                                                     QStringLiteral("location-1"),
                                                     QStringLiteral("device-1"),
                                                     QStringLiteral("user-1")});
        ui.installToastSink(container);
        registerExampleFeature(registry);
    }
    // Members are destroyed only after this body, so the window closes while the container its
    // screens were built with still exists.
    ~ExampleFeatureTest() override { ui.closeWindow(); }

    // The page the registry makes for a location, as the shell's router would ask for it.
    DeskScreen *page(const QString &location)
    {
        router::RouteTable table(registry.routes());
        const router::RouteMatch match = table.match(router::Location::parse(location));
        // Made with a null parent; the tests hand the page to ui.show().
        return registry.makePage({container, match, nullptr});
    }

    // Null when the window holds no such dialog, which is how the tests tell whether one opened.
    // The search covers all descendants, so it does not matter how deep the overlay sits.
    ExampleNoteDialog *dialog() const { return ui.window()->findChild<ExampleNoteDialog *>(); }

    // Text as the keyboard sends it (QTest::keyClicks cannot send Persian).
    static void type(QWidget *target, const QString &text)
    {
        testing::DeskScreenFixture::type(target, text);
    }

    std::vector<db::DayNote> noteRows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Notes>(c); }));
    }
    // A recorded action is one row here; undoing it takes the row out again, so an empty result
    // means that no action is left.
    std::vector<db::SyncOutboxData> actionRows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Outbox>(c); }));
    }

    // Finds a button by its label. Hidden buttons with the same label are skipped, and the result
    // is null when none is visible, so check it before clicking.
    QAbstractButton *toastButton(const QString &label) const
    {
        for (QAbstractButton *button : ui.window()->findChildren<QAbstractButton *>()) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }

    // This and the timers are declared before the container and so outlive it; the coordinator
    // factory reads both through `this`.
    testing::DeskScreenFixture ui;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    state::ProviderContainer container;
    DeskFeatureRegistry registry;
    int syncRequests = 0;
};

// Links that are equal must give equal page keys, and links that differ only in the day must give
// different ones. The quick-create entry is then started by hand with a page already in the
// window.
TEST_F(ExampleFeatureTest, RegistersItsRouteWithAPageKeyPerDayAndItsQuickCreateEntry)
{
    ASSERT_EQ(registry.routes().size(), 1);
    router::RouteTable table(registry.routes());
    const auto key = [&](const char *location) {
        return registry.pageKey(
            table.match(router::Location::parse(QString::fromLatin1(location))));
    };
    EXPECT_EQ(key("/example/notes?from=2026-03-01"), key("/example/notes?from=2026-03-01"));
    EXPECT_NE(key("/example/notes?from=2026-03-01"), key("/example/notes?from=2026-03-02"));

    const DeskQuickCreate *entry = registry.quickCreate(QString::fromLatin1(kExampleNoteIntent));
    ASSERT_NE(entry, nullptr);
    ui.show(page(QStringLiteral("/example/notes?from=2026-03-01")));
    // The start carries the manual clock's instant in UTC; its date is what the dialog takes as
    // today.
    entry->start({container, ui.window(), ZonedDateTime(clock->now(), QTimeZone::utc()), {}});
    ui.settle();
    EXPECT_NE(dialog(), nullptr) << "the quick-create flow opens the new note's dialog";
}

// Follows one note from the empty screen through a refused submit, a valid one and the stored row
// with its action, to the undo that removes both. Each step starts from the state the step before
// left, so their order matters.
TEST_F(ExampleFeatureTest, ANoteWrittenFromTheDialogShowsOnTheScreenAndUndoTakesItBack)
{
    auto *screen = qobject_cast<ExampleNotesScreen *>(
        page(QStringLiteral("/example/notes?from=2026-03-01")));
    ASSERT_NE(screen, nullptr);
    ui.show(screen);
    // isVisible() is true only when the label's ancestors are shown too, so this also waits for
    // the window.
    ui.waitUntil([&] { return screen->emptyLine()->isVisible(); });

    // The button opens the dialog.
    QTest::mouseClick(screen->newNoteButton(), Qt::LeftButton);
    ui.settle();
    ExampleNoteDialog *note = dialog();
    ASSERT_NE(note, nullptr);
    DeskFormField *body = note->bodyField();
    DeskFormField *days = note->daysField();

    // Enter with nothing written: the error under the text, the focus on it, nothing written.
    days->input()->setFocus();
    // Return goes to the days field, not to the faulty one, so the focus check below proves that
    // the refused submit moved the focus.
    QTest::keyClick(days->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_EQ(body->error(), QString::fromUtf8(example_texts::kBodyRequired));
    EXPECT_TRUE(body->errorLine()->isVisible());
    EXPECT_EQ(body->errorLine()->text(), QString::fromUtf8(example_texts::kBodyRequired));
    EXPECT_EQ(QApplication::focusWidget(), body->input());
    EXPECT_TRUE(noteRows().empty());

    // The text, a Persian one for tomorrow, and Enter.
    const QString text = QStringLiteral("تماس با بیمه");
    type(body->input(), text);
    EXPECT_FALSE(body->error()) << "editing clears the error";
    days->input()->setFocus();
    type(days->input(), QStringLiteral("۱"));
    // The Persian digit is held as ASCII "1". The dialog relies on that, since QString::toInt()
    // does not read Persian digits.
    EXPECT_EQ(days->value(), QStringLiteral("1"));
    QTest::keyClick(days->input(), Qt::Key_Return);
    // Nothing tells the screen of the write directly; its table watch reloads it. Waiting on the
    // view therefore covers the commit, the notification and the reload.
    ui.waitUntil([&] { return screen->view().notes.size() == 1; });
    ui.settle();

    const std::vector<db::DayNote> rows = noteRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].body, text);
    // The page's first day, 1 March, is the dialog's today; 1 day ahead gives 2 March.
    EXPECT_EQ(rows[0].noteDate.toDateTime().date(), QDate(2026, 3, 2));
    const std::vector<db::SyncOutboxData> actions = actionRows();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].actionType, QStringLiteral("CreateDayNote"));
    // The action must name the very row that was written, or it could not be matched to its note.
    EXPECT_EQ(actions[0].entityId, rows[0].id);
    EXPECT_EQ(actions[0].localSummary, QString::fromUtf8(example_texts::kAddNote));
    EXPECT_EQ(syncRequests, 1);

    EXPECT_EQ(screen->view().notes[0], (ExampleNote{rows[0].id, QDate(2026, 3, 2), text}));
    // The list model carries the body alone; the date is in the view but is not drawn.
    EXPECT_EQ(screen->list()->model()->index(0, 0).data().toString(), text);
    EXPECT_FALSE(screen->emptyLine()->isVisible());
    EXPECT_EQ(ui.openOverlays(), 0) << "the dialog closed on success";

    // "لغو" on the toast: the row and its action go, and the screen follows.
    QAbstractButton *undo = toastButton(undo_texts::kUndoAction);
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // The undo reaches the screen by the same path as the write: table change, reload, render.
    ui.waitUntil([&] { return screen->view().notes.empty(); });
    EXPECT_TRUE(noteRows().empty());
    EXPECT_TRUE(actionRows().empty());
    EXPECT_TRUE(screen->emptyLine()->isVisible());
    // Checked last, so it covers the refused submit, the write and the undo: a rule error belongs
    // under its field, not in a toast.
    EXPECT_TRUE(ui.toasts->errors.empty());
}

}  // namespace
}  // namespace navira
