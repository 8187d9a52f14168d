/*
 * Runs the command palette against a real local database holding one clinic, two patients and one
 * payment. A test opens the palette, types a query, moves or chooses with keys or clicks, and then
 * looks at three results: the hits listed, the calls that reached the hooks, and the recent
 * searches stored in the database. Searching and storing recents are asynchronous, so the
 * fixture's helpers wait after each step before anything is compared. A last test covers the
 * separate dialog that lists the keyboard shortcuts.
 */
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/theme/app_theme.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "features/shell/data/search_recents_store.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "features/shell/shell_texts.h"
#include "palette_test_rows.h"
#include "support/screen/desk_screen_fixture.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace navira {
namespace {

using namespace navira::testing;

class CommandPaletteTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        // The overrides come before the database provider is read below, because that read opens
        // the database in the environment it finds.
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        // Points at the fixture's clock without owning it; the empty owner deletes nothing.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock));
        database = container.read(db::localDatabaseProvider);
        // The rows are chosen so that «رض» finds three hits: it occurs in both patients' names,
        // and the payment belongs to the second of them.
        await(database->write([](sql::Connection &c) {
            insertPaletteConnection(c, kPaletteClinic, QStringLiteral("کلینیک آوا"), true);
            insertPalettePatient(c,
                                 {QStringLiteral("p1"),
                                  QStringLiteral("سارا رضایی"),
                                  QStringLiteral("+989121234567"),
                                  QStringLiteral("F-1")});
            insertPalettePatient(c,
                                 {QStringLiteral("p2"),
                                  QStringLiteral("رضا کریمی"),
                                  std::nullopt,
                                  QStringLiteral("F-2")});
            insertPalettePayment(c,
                                 {QStringLiteral("r1"),
                                  QStringLiteral("p2"),
                                  250000,
                                  Instant::fromUnixSeconds(1'780'000'000)});
            return 0;
        }));
        QCoreApplication::processEvents();
        window = ui.show(new QWidget, {1000, 700});
    }
    void TearDown() override
    {
        // The window goes first, so that no open palette still reads from the database when it
        // closes.
        ui.closeWindow();
        await(database->close());
    }

    // Opens a palette and returns it once its recents are loaded. The hooks all write to one list
    // with a prefix for the kind, so a single comparison shows both which hook ran and with what;
    // a page is recorded as its bare location.
    CommandPaletteDialog *open(ShellDestinations permitted = {ShellDestination::frontDesk,
                                                              ShellDestination::patients,
                                                              ShellDestination::payments,
                                                              ShellDestination::conflicts,
                                                              ShellDestination::settings})
    {
        CommandPaletteHooks hooks;
        hooks.permittedDestinations = [permitted] {
            return permitted;
        };
        hooks.go = [this](const QString &location) {
            went.push_back(location);
        };
        hooks.openPatient = [this](const QString &id) {
            went.push_back("patient " + id);
        };
        hooks.openAppointment = [this](const QString &id) {
            went.push_back("appointment " + id);
        };
        route = pushCommandPalette(window, container, hooks);
        auto *palette = qobject_cast<CommandPaletteDialog *>(route->page());
        // The recents come from the database after the dialog is already up. Without the wait,
        // rows could be counted before they exist.
        ui.waitUntil([palette] { return palette->recentsReady(); });
        return palette;
    }
    void type(CommandPaletteDialog *palette, const QString &text)
    {
        // Replaces the whole text in one change instead of sending keys. An empty query may have
        // no current search at all, which also counts as finished.
        palette->searchField()->setText(text);
        ui.waitUntil([palette] {
            return !palette->session()->current() || !palette->session()->current()->loading;
        });
    }
    void key(CommandPaletteDialog *palette, int keyCode)
    {
        // Keys go to the search field, which keeps the focus while the list is moved through.
        QTest::keyClick(palette->searchField(), Qt::Key(keyCode));
    }
    // Waits for the recents write of a choice.
    void settleChoice()
    {
        // The palette hands back nothing to wait on for that write, so five reads are passed
        // through the same database, each one finished before the next starts.
        for (int i = 0; i < 5; ++i)
            waitForTask(database->read([](sql::Connection &) { return 0; }));
        QCoreApplication::processEvents();
    }
    // A new store reads what is really in the database, not what the palette holds in memory. Only
    // load is called, so it gets no clock, unlike the store that pushes.
    QStringList storedRecents() { return await(SearchRecentsStore(database, nullptr).load()); }

    DeskScreenFixture ui;
    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
    QWidget *window = nullptr;
    DeskOverlayRoute *route = nullptr;
    QStringList went;
};

TEST_F(CommandPaletteTest, EmptyQueryListsPermittedPagesThenRecents)
{
    // Stored before the palette opens, since the palette loads its recents on opening.
    await(
        SearchRecentsStore(database, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock))
            .push(QStringLiteral("سارا")));
    CommandPaletteDialog *palette = open({ShellDestination::frontDesk, ShellDestination::patients});
    EXPECT_EQ(palette->flatHits().size(), 2U);
    EXPECT_EQ(palette->recentRows().size(), 1U);
    EXPECT_EQ(window->focusWidget(), palette->searchField());
    // A recent search is run again when chosen.
    static_cast<QAbstractButton *>(palette->recentRows()[0])->click();
    EXPECT_EQ(palette->searchField()->text(), QStringLiteral("سارا"));
    // The field already holds this text, so setting it again changes nothing. The call is made for
    // its wait, until the search started by the click has its results.
    type(palette, palette->searchField()->text());
    EXPECT_EQ(palette->flatHits().at(0).key, QStringLiteral("patient:p1"));
}

TEST_F(CommandPaletteTest, ArrowsWrapAndEnterOpensTheHighlightedPatient)
{
    CommandPaletteDialog *palette = open();
    type(palette, QStringLiteral("رض"));
    ASSERT_EQ(palette->flatHits().size(), 3U);  // two patients, one payment
    EXPECT_EQ(palette->highlighted(), 0);
    // With three hits, Up from 0 wraps to 2 and Down from 2 wraps back to 0.
    key(palette, Qt::Key_Up);
    EXPECT_EQ(palette->highlighted(), 2);
    key(palette, Qt::Key_Down);
    EXPECT_EQ(palette->highlighted(), 0);
    key(palette, Qt::Key_Down);
    EXPECT_EQ(palette->flatHits().at(1).key, QStringLiteral("patient:p1"));
    key(palette, Qt::Key_Return);
    settleChoice();
    EXPECT_EQ(went, QStringList{QStringLiteral("patient p1")});
    EXPECT_TRUE(route->isClosed());
    // What is remembered is the query as typed, not the name of the patient it led to.
    EXPECT_EQ(storedRecents(), QStringList{QStringLiteral("رض")});
}

TEST_F(CommandPaletteTest, ShrinkingResultsMoveTheHighlightToTheLast)
{
    CommandPaletteDialog *palette = open();
    type(palette, QStringLiteral("رض"));
    // One step up wraps to the last hit, so the highlight stands on an index that the shorter list
    // no longer has.
    key(palette, Qt::Key_Up);
    EXPECT_EQ(palette->highlighted(), 2);
    // A sync removes the payment: the highlight stays inside the shorter list.
    await(database->write(
        [](sql::Connection &c) { return c.execute("DELETE FROM local_payment_records"); }));
    // Waits for the new length and for the end of loading, so the highlight is read when the list
    // has come to rest. Index 2 then becomes 1.
    ui.waitUntil([palette] {
        return palette->flatHits().size() == 2U && !palette->session()->current()->loading;
    });
    EXPECT_EQ(palette->highlighted(), 1);
}

TEST_F(CommandPaletteTest, EscapeClosesWithoutWritingARecent)
{
    CommandPaletteDialog *palette = open();
    type(palette, QStringLiteral("سارا"));
    key(palette, Qt::Key_Escape);
    // Gives a write the time to arrive, so that the empty list below means none was made.
    settleChoice();
    EXPECT_TRUE(route->isClosed());
    EXPECT_TRUE(went.isEmpty());
    EXPECT_TRUE(storedRecents().isEmpty());
}

TEST_F(CommandPaletteTest, EnterWithNothingListedDoesNothing)
{
    // With no permitted page and a query that matches none of the rows, the list is empty.
    CommandPaletteDialog *palette = open({});
    type(palette, QStringLiteral("ژژژ"));
    EXPECT_EQ(palette->emptyView(), PaletteEmptyView::noResults);
    key(palette, Qt::Key_Return);
    settleChoice();
    EXPECT_FALSE(route->isClosed());
    EXPECT_TRUE(storedRecents().isEmpty());
}

TEST_F(CommandPaletteTest, ChoicesByKind)
{
    const struct
    {
        const char *name;
        // The spaces in the payment row must be gone both from the location and from the stored
        // recent.
        QString query;
        QString key;
        QString went;
        QStringList recents;
    } cases[] = {
        {"page_with_empty_query",
         QString(),
         QStringLiteral("page:/settings"),
         QStringLiteral("/settings"),
         {}},
        {"payment_trimmed",
         QStringLiteral("  250000 "),
         QStringLiteral("payment:r1"),
         QStringLiteral("/payments?q=250000"),
         {QStringLiteral("250000")}},
    };
    // The rows share one database. The first stores nothing, as its query is empty, so the second
    // expects its own query alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        went.clear();
        CommandPaletteDialog *palette = open();
        type(palette, c.query);
        const auto &hits = palette->flatHits();
        const auto found = std::find_if(
            hits.begin(), hits.end(), [&](const PaletteHit &h) { return h.key == c.key; });
        // Ends the test if the hit is missing; the index passed to choose would otherwise lie past
        // the end.
        ASSERT_NE(found, hits.end());
        palette->choose(int(found - hits.begin()));
        settleChoice();
        EXPECT_EQ(went, QStringList{c.went});
        EXPECT_EQ(storedRecents(), c.recents);
    }
}

TEST_F(CommandPaletteTest, ShortcutsHelpListsKeyCaps)
{
    // Only the note shortcut is passed in, with a small n that is shown as N. The other caps
    // expected below come from the dialog itself.
    DeskOverlayRoute *help = showShortcutsHelp(
        window, {{QStringLiteral("یادداشت روز"), NvGlyphId::Note, QLatin1Char('n')}});
    auto *dialog = qobject_cast<ShortcutsHelpDialog *>(help->page());
    ASSERT_NE(dialog, nullptr);
    QStringList caps;
    for (const KbdChip *chip : dialog->findChildren<KbdChip *>()) {
        caps.push_back(chip->key());
        // Keys read left to right, as pressed: «Ctrl+K», never mirrored into «K Ctrl».
        EXPECT_EQ(chip->layoutDirection(), Qt::LeftToRight) << chip->key().toStdString();
    }
    // "یا" joins two keys and is no key cap.
    EXPECT_EQ(caps, (QStringList{"/", "Ctrl+K", "N", "→", "←", "Home"}));
    dialog->closeButton()->click();
    EXPECT_TRUE(help->isClosed());
}

}  // namespace
}  // namespace navira
