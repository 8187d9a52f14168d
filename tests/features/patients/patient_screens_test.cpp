// The patients page, the patient panel, the register and edit panels and the call dialog on the
// real widgets (offscreen), driven by clicks and keys over a real mirror.

#include "patient_screens_fixture.h"

#include "core/forms/desk_form.h"
#include "core/forms/desk_form_field.h"
#include "core/sync/id_map_repository.h"
#include "core/theme/desk_colors.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_call_dialog.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/patients/presentation/patients_table.h"
#include "support/manual_gate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

namespace navira {
namespace {

namespace texts = patients_texts;

// Adds the waits, clicks and panel helpers the tests share. Reads run asynchronously, so a test
// acts, waits for the view to reach a state, lets events settle, and only then checks widgets.
class PatientScreensTest : public PatientScreensFixture
{
public:
    // Shown once the page is on screen with its count, or (`counted` false) before it.
    PatientsScreen *showPatients(const QString &location = QStringLiteral("/patients"),
                                 bool counted = true)
    {
        // The cast gives null for any other kind of page, so the location must lead to the
        // patients page. The fixed size gives clicks aimed at cell rectangles the same layout in
        // each test.
        auto *screen = qobject_cast<PatientsScreen *>(page(location));
        ui.show(screen, {1280, 900});
        if (counted)
            waitLoaded(screen);
        else
            waitShown(screen);
        return screen;
    }
    // Waits until the table shows the query's page and the page its count.
    void waitLoaded(PatientsScreen *screen)
    {
        // The page is awaited before its count, because a `counted` read too early could still
        // belong to the page that was shown before.
        waitShown(screen);
        ui.waitUntil([screen] { return screen->view().page.counted; });
        ui.settle();
    }
    // Waits until the table shows the query's page, counted or not.
    void waitShown(PatientsScreen *screen)
    {
        // The view can move ahead of the table, so the model's row count is compared as well. Only
        // page numbers are matched, not searches or filters: where a changed filter stays on page
        // one, waiting on the new total with waitFor is the sure way.
        ui.waitUntil([screen] {
            return screen->view().load == PatientsLoad::loaded
                   && screen->view().page.page == screen->view().query.page
                   && screen->table()->model()->rows().size() == screen->view().page.items.size();
        });
        ui.settle();
    }
    // Every count of the list waits for the test: let go (its real count read then) or failed.
    // These counts do not follow writes: a test reads one again by hand.
    void holdCounts()
    {
        // The family as its base: the override of every member, not of one provider.
        const state::NotifierFamily<PatientCountNotifier, PatientListQuery> &counts
            = patientsCountProvider;
        // The factory copies the shared pointer instead of capturing `this`. The container belongs
        // to the base class and is destroyed after this class's members, so a factory reaching for
        // m_countGates itself could find it gone.
        container.overrideWith(
            counts, [gates = m_countGates](state::Ref &ref, const PatientListQuery &q) {
                auto repository = ref.watch(patientListRepositoryProvider);
                // Each read of a count runs this again and adds a gate of its own, so the number
                // of gates is the number of counts asked for. The tests check that number through
                // releaseCounts.
                return std::make_unique<PatientCountNotifier>([gates, repository, q] {
                    gates->push_back(std::make_shared<testing::ManualGate<bool>>());
                    return heldCount(gates->back(), repository, q);
                });
            });
    }
    // Opens (or fails) the counts held so far; how many there were.
    int releaseCounts(bool read = true)
    {
        // The list is emptied before any gate opens. A count that starts while these are being let
        // go lands in the fresh list and waits for the next release, and the loop never walks a
        // vector that is growing.
        const auto held = std::exchange(*m_countGates, {});
        for (const auto &gate : held) {
            if (read)
                gate->open(true);
            else
                gate->fail(std::make_exception_ptr(std::runtime_error("count failed")));
        }
        return int(held.size());
    }
    // All three arguments are taken by value, so the coroutine frame owns them through the wait. A
    // reference to the query could be dangling by the time the gate opens.
    static QCoro::Task<int> heldCount(std::shared_ptr<testing::ManualGate<bool>> gate,
                                      std::shared_ptr<PatientListRepository> repository,
                                      PatientListQuery query)
    {
        // A failed gate throws here, so the repository is not asked and the error becomes the
        // result of the count.
        co_await *gate;
        co_return co_await repository->count(std::move(query));
    }
    // Waits until the list shows the query's page afresh.
    void waitFor(PatientsScreen *screen, const std::function<bool(const PatientsView &)> &done)
    {
        ui.waitUntil([&] { return done(screen->view()); });
        ui.settle();
    }
    static void clickRow(PatientsScreen *screen, int row, int column)
    {
        PatientsTableView *view = screen->table()->view();
        // The checkbox column has its own hit rectangle, and the centre of its cell need not fall
        // inside it. The other columns are clicked in the middle of the cell.
        const QPoint at = column == PatientsTableModel::check
                              ? view->checkboxRect(row).center()
                              : view->cellRect(row, column).center();
        // Cell rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the view around it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    static void clickHeaderCheckbox(PatientsScreen *screen)
    {
        PatientsTableView *view = screen->table()->view();
        // The header is a widget with a viewport of its own; a click sent to the table's viewport
        // would hit a row instead.
        QTest::mouseClick(view->horizontalHeader()->viewport(),
                          Qt::LeftButton,
                          {},
                          view->headerCheckboxRect().center());
    }
    // Null when no patient panel is on the window, which is how the tests show that a click opened
    // nothing.
    PatientSlideoverBody *panel() const { return ui.window()->findChild<PatientSlideoverBody *>(); }
    // The registration form's names and mobile typed in, then Enter in the mobile.
    static void sendByKeys(PatientRegisterForm *form,
                           const char *first,
                           const char *last,
                           const char *mobile)
    {
        // Typed events go straight to the widget and do not move the focus, so the focus is set
        // before each field, as a user would move it.
        form->fields()->firstName()->input()->setFocus();
        type(form->fields()->firstName()->input(), texts::text(first));
        form->fields()->lastName()->input()->setFocus();
        type(form->fields()->lastName()->input(), texts::text(last));
        form->fields()->phone()->input()->setFocus();
        type(form->fields()->phone()->input(), texts::text(mobile));
        // Enter in a name field only moves on to the next field; in the mobile field it sends the
        // form.
        key(form->fields()->phone()->input(), Qt::Key_Return);
    }
    // The edit panel of `item` opened on the window; `done` and `saved` tell how it closed.
    PatientEditForm *openEdit(const PatientListItem &item, bool &done, bool &saved)
    {
        auto *form = new PatientEditForm(container, item);
        // The lambda captures nothing and gets everything as parameters, because its closure is
        // gone when openEdit returns while the coroutine still waits for the panel.
        auto flow
            = [](PatientEditForm *form, QWidget *window, bool &done, bool &saved) -> QCoro::Task<> {
            form->bind();
            DeskSlideoverOptions options;
            const QVariant result
                = co_await form->showPanel(window, QStringLiteral("edit"), std::move(options));
            // An invalid result means the panel closed without an answer. Both that and a valid
            // false leave `saved` false, so `done` must be read first to know that the panel has
            // closed at all.
            saved = result.isValid() && result.toBool();
            done = true;
        };
        // The task object goes out of scope with the panel still open, and the coroutine runs on
        // to its end. It then writes through the two references, so the caller's flags have to
        // outlive the panel.
        QCoro::Task<> task = flow(form, ui.window(), done, saved);
        ui.settle();
        return form;
    }
    // The header's count as it reads for `number` (Persian digits).
    static QString countText(const char *number)
    {
        return texts::text(number) + QLatin1Char(' ') + texts::text(texts::kCountUnit);
    }

private:
    // Shared with the overrides made by holdCounts, which may still hold it when this member is
    // destroyed.
    std::shared_ptr<std::vector<std::shared_ptr<testing::ManualGate<bool>>>> m_countGates
        = std::make_shared<std::vector<std::shared_ptr<testing::ManualGate<bool>>>>();
};

TEST_F(PatientScreensTest, TheRouteSearchesAndAnotherQueryIsAFreshPage)
{
    seedPatients(12);
    // The escaped bytes are the Persian digits the search field is checked for next. The seeded
    // names, phones and file numbers hold ASCII digits, so a hit shows that the digits are brought
    // to one form. Among twelve patients only number 11 has two ones side by side.
    PatientsScreen *screen = showPatients(QStringLiteral("/patients?q=%DB%B1%DB%B1"));
    EXPECT_EQ(screen->searchField()->text(), texts::text("۱۱"));
    EXPECT_EQ(screen->view().page.total, 1) << "patient 11 only, found by Persian digits";
    EXPECT_EQ(screen->view().page.items.front().id, QStringLiteral("p-11"));
    // Only the search differs between these locations, and that alone must make another page; the
    // same search must give the same key again.
    EXPECT_NE(pageKey(QStringLiteral("/patients?q=a")), pageKey(QStringLiteral("/patients?q=b")));
    EXPECT_EQ(pageKey(QStringLiteral("/patients?q=a")), pageKey(QStringLiteral("/patients?q=a")));
}

TEST_F(PatientScreensTest, TypingJumpsToPageOneAndPageSizesClampThePage)
{
    // At the default of 25 a page, thirty patients make a full page and a short one of five.
    seedPatients(30);
    PatientsScreen *screen = showPatients();
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۲"));
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitLoaded(screen);
    EXPECT_EQ(screen->view().page.items.size(), 5u);
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۲ / ۲"));
    EXPECT_FALSE(screen->nextPageButton()->isEnabled());

    // The chip 50: all thirty on page one.
    QTest::mouseClick(
        buttonLabelled(texts::text(texts::kPerPage) + QLatin1Char(' ') + texts::text("۵۰")),
        Qt::LeftButton);
    waitLoaded(screen);
    // Page two does not exist at fifty a page, so the page shown must have gone back to one
    // together with the new size.
    EXPECT_EQ(screen->view().page.items.size(), 30u);
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۱"));

    // Ten a page makes three pages of the thirty, so two clicks on next reach page three. From
    // there the jump back to page one can be told from a page that never moved.
    QTest::mouseClick(
        buttonLabelled(texts::text(texts::kPerPage) + QLatin1Char(' ') + texts::text("۱۰")),
        Qt::LeftButton);
    waitLoaded(screen);
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitLoaded(screen);
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitLoaded(screen);
    EXPECT_EQ(screen->view().query.page, 3);
    screen->searchField()->setFocus();
    // One typed character is enough: the query takes it up and leaves page three in the same
    // change.
    type(screen->searchField(), QStringLiteral("2"));
    waitLoaded(screen);
    EXPECT_EQ(screen->view().query.page, 1) << "every edit of the search returns to page one";
    EXPECT_EQ(screen->view().query.search, QStringLiteral("2"));
}

TEST_F(PatientScreensTest, AFullPageShowsBeforeItsCountWhichThenFillsTheHeaderAndPager)
{
    // Set up before the page is shown, so that its very first count is already caught at a gate.
    holdCounts();
    seedPatients(30);
    PatientsScreen *screen = showPatients(QStringLiteral("/patients"), false);
    // The rows are on screen while the count is still read: no total, the page number alone,
    // and the next page offered by the full page.
    EXPECT_EQ(screen->table()->model()->rows().size(), 25u);
    // Nothing has opened a gate yet. Whatever the header and pager show here comes from the page
    // of rows alone.
    EXPECT_FALSE(screen->view().page.counted);
    EXPECT_FALSE(screen->countLabel()->isVisible());
    EXPECT_TRUE(screen->footer()->isVisible());
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱"));
    EXPECT_TRUE(screen->nextPageButton()->isEnabled());
    EXPECT_FALSE(screen->previousPageButton()->isEnabled());

    // Paged before the count arrived: the short last page tells its count itself.
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitShown(screen);
    EXPECT_EQ(screen->view().page.items.size(), 5u);
    // Page two holds 5 of a possible 25, so it must be the last one: 25 + 5 = 30 patients on 2
    // pages, worked out while the count is still held.
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۲ / ۲"));
    EXPECT_EQ(screen->countLabel()->text(), countText("۳۰"));
    EXPECT_TRUE(screen->countLabel()->isVisible());
    EXPECT_FALSE(screen->nextPageButton()->isEnabled());

    // Back on the full page, still uncounted, until the count is let go.
    QTest::mouseClick(screen->previousPageButton(), Qt::LeftButton);
    waitShown(screen);
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱"));
    // The total that page two worked out does not carry over to page one, which goes back to
    // showing its number alone.
    EXPECT_FALSE(screen->countLabel()->isVisible());
    // Paging forward and back asked for no second count, because a count belongs to the search and
    // filters and not to the page number.
    EXPECT_EQ(releaseCounts(), 1) << "one count for the pages of one query";
    ui.waitUntil([screen] { return screen->view().page.counted; });
    ui.settle();
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۲"));
    EXPECT_TRUE(screen->countLabel()->isVisible());
    EXPECT_EQ(screen->countLabel()->text(), countText("۳۰"));
    EXPECT_TRUE(screen->nextPageButton()->isEnabled());

    // Another search is a count of its own: the last total is not shown beside its page.
    screen->searchField()->setFocus();
    // Every seeded name contains this letter, so the result is again a full first page of 25 out
    // of 30. A search with a short result would tell its own total and show nothing about the held
    // count.
    type(screen->searchField(), texts::text("م"));
    waitShown(screen);
    EXPECT_EQ(screen->view().query.search, texts::text("م"));
    EXPECT_FALSE(screen->view().page.counted);
    EXPECT_FALSE(screen->countLabel()->isVisible());
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱"));
    EXPECT_EQ(releaseCounts(), 1);
    ui.waitUntil([screen] { return screen->view().page.counted; });
    // The same thirty patients match, so the pager reads as it did before the search, now from the
    // new query's count.
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۲"));
}

TEST_F(PatientScreensTest, ACountThatFailsLeavesThePageAndItsPager)
{
    holdCounts();
    seedPatients(30);
    PatientsScreen *screen = showPatients(QStringLiteral("/patients"), false);
    // Exactly one count was waiting, and it now fails. The page of rows was read separately and
    // has to stay as it is.
    EXPECT_EQ(releaseCounts(false), 1);
    ui.settle();
    EXPECT_EQ(screen->view().load, PatientsLoad::loaded);
    EXPECT_EQ(screen->retryButton(), nullptr) << "no error state over the page";
    EXPECT_EQ(screen->table()->model()->rows().size(), 25u);
    EXPECT_FALSE(screen->countLabel()->isVisible());
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱"));
    // An assertion that stops the test, since the steps below page forward and mean nothing if a
    // failed count had disabled the button.
    ASSERT_TRUE(screen->nextPageButton()->isEnabled());
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitShown(screen);
    EXPECT_EQ(screen->view().page.items.size(), 5u);
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۲ / ۲"));

    // Back on the full page, uncounted; the count read again (as a later write reads it) joins.
    QTest::mouseClick(screen->previousPageButton(), Qt::LeftButton);
    waitShown(screen);
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱"));
    // Patient 30 is on page two, so page one stays full and cannot tell the total itself: the 29
    // read below can only come from the count.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET server_deleted_at = 1700000000 WHERE id = 'p-30'");
    }));
    // The held counts do not watch the tables, so the read is started by hand. The key goes
    // through patientListCountQuery to reach the very count the screen shows, without the page
    // number in it.
    container.notifier(patientsCountProvider(patientListCountQuery(screen->view().query)))
        .refresh();
    EXPECT_EQ(releaseCounts(), 1);
    ui.waitUntil([screen] { return screen->view().page.counted; });
    ui.settle();
    // 29 patients still need two pages of 25, so only the header's number tells this count from
    // the old one.
    EXPECT_EQ(screen->countLabel()->text(), countText("۲۹"));
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۲"));
}

TEST_F(PatientScreensTest, ARegisteredPatientRefreshesThePageAndItsCount)
{
    // Fifty fill two pages of 25 exactly. One more patient has to add a third page, which a total
    // left stale would not show.
    seedPatients(50);
    PatientsScreen *screen = showPatients();
    EXPECT_EQ(screen->countLabel()->text(), countText("۵۰"));
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۲"));

    QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
    ui.waitUntil([this] { return ui.window()->findChild<PatientRegisterForm *>() != nullptr; });
    ui.settle();
    PatientRegisterForm *form = ui.window()->findChild<PatientRegisterForm *>();
    sendByKeys(form, "آرش", "احمدی", "۰۹۱۲۷۶۵۴۳۲۱");
    // The panel appears before its patient is read, so the wait covers both. Once the item is
    // there, the registration has been written.
    ui.waitUntil([this] { return panel() != nullptr && panel()->view().item.has_value(); });

    // The page and its count both follow: the new patient first in the order of names, and
    // one more page.
    waitFor(screen, [](const PatientsView &v) {
        // Rows and count are read separately and may arrive in either order, so both are asked for
        // before the widgets are checked.
        return v.page.counted && v.page.total == 51 && !v.page.items.empty()
               && v.page.items.front().displayName == texts::text("آرش احمدی");
    });
    EXPECT_EQ(screen->table()->model()->rows().front().displayName, texts::text("آرش احمدی"));
    EXPECT_EQ(screen->countLabel()->text(), countText("۵۱"));
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۳"));
}

TEST_F(PatientScreensTest, AClampedPageIsWrittenBackAfterTheFrame)
{
    seedPatients(30);
    PatientsScreen *screen = showPatients();
    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitLoaded(screen);
    ASSERT_EQ(screen->view().query.page, 2);
    // A sync removes patients: page two no longer exists.
    await(database->write([](sql::Connection &c) {
        // Rows are marked as deleted and not removed. The comparison is one of text and picks p-21
        // to p-30, which leaves twenty patients: a single page.
        c.execute("UPDATE patients SET server_deleted_at = 1700000000 WHERE id > 'p-20'");
    }));
    waitFor(screen, [](const PatientsView &v) { return v.page.total == 20; });
    // The first wait ends when the new total arrives. This one goes on until the query's page
    // number agrees with the page shown, which is the write-back being tested.
    waitLoaded(screen);
    EXPECT_EQ(screen->view().page.page, 1);
    EXPECT_EQ(screen->view().query.page, 1) << "the shown page became the query's";
    EXPECT_EQ(screen->pageLabel()->text(), texts::text("۱ / ۱"));
}

TEST_F(PatientScreensTest, SelectionSurvivesPagesAndCopiesFileNumbersOnePerLine)
{
    seedPatients(30);
    PatientsScreen *screen = showPatients();
    // Row 1 is clicked before row 0, so the order p-02, p-01 below shows that the selection keeps
    // the order of choosing and not that of the table.
    clickRow(screen, 1, PatientsTableModel::check);
    clickRow(screen, 0, PatientsTableModel::check);
    ui.settle();
    EXPECT_EQ(screen->view().selection.ids(), (QStringList{"p-02", "p-01"}));
    EXPECT_TRUE(screen->bulkBar()->isVisible());
    EXPECT_EQ(panel(), nullptr) << "a checkbox click opens nothing";

    QTest::mouseClick(screen->nextPageButton(), Qt::LeftButton);
    waitLoaded(screen);
    clickRow(screen, 2, PatientsTableModel::check);
    // Page two has five rows and p-28 is already chosen, so the header box adds the other four
    // behind it in row order: 2 + 1 + 4 = 7.
    clickHeaderCheckbox(screen);
    ui.settle();
    EXPECT_EQ(screen->view().selection.size(), 7) << "two, then the five of page two";
    EXPECT_EQ(screen->view().selection.ids().mid(0, 3), (QStringList{"p-02", "p-01", "p-28"}));
    EXPECT_TRUE(screen->table()->model()->pageSelected());

    // A selected patient leaves the list: copied by its identifier.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET server_deleted_at = 1700000000 WHERE id = 'p-01'");
    }));
    QTest::mouseClick(screen->copyButton(), Qt::LeftButton);
    // The file numbers are looked up before anything reaches the clipboard, so the test waits for
    // the copy itself. The lines come out in the order of choosing.
    ui.waitUntil([this] { return clipboard.copies() == 1; });
    ui.settle();
    EXPECT_EQ(clipboard.text(), QStringLiteral("F-02\np-01\nF-28\nF-26\nF-27\nF-29\nF-30"));
    EXPECT_TRUE(screen->view().copied);
    EXPECT_EQ(screen->copyButton()->accessibleName(), texts::text(texts::kCopied));
    // The copied mark lasts 1500 ms: it is still there at 1499 and gone one millisecond later. The
    // timers move only by hand, so the limit can be met exactly.
    timers->advance(std::chrono::milliseconds(1499));
    EXPECT_TRUE(screen->view().copied);
    timers->advance(std::chrono::milliseconds(1));
    ui.settle();
    EXPECT_FALSE(screen->view().copied);

    // The header box again: the page is let go, the other choices stay (p-26 moved up to page
    // one when p-01 left the list).
    clickHeaderCheckbox(screen);
    ui.settle();
    // Without p-01, page one runs from p-02 to p-26 and page two from p-27 to p-30. Letting page
    // two go takes those four out of the seven and leaves three.
    EXPECT_EQ(screen->view().selection.ids(), (QStringList{"p-02", "p-01", "p-26"}));
    QTest::mouseClick(screen->clearSelectionButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_TRUE(screen->view().selection.isEmpty());
    EXPECT_FALSE(screen->bulkBar()->isVisible());
}

TEST_F(PatientScreensTest, FiltersShowChipsAndClearAllKeepsTheSearch)
{
    // Patients 2, 4 and 6 are minors, and number 3, an adult, is the one discharged. The age
    // filter alone must therefore give 3 of the 6.
    seedPatients(6, [](int i, testing::PatientRowBuilder &row) {
        row.isMinor(i % 2 == 0)
            .status(i == 3 ? QStringLiteral("DISCHARGED") : QStringLiteral("ACTIVE"));
    });
    PatientsScreen *screen = showPatients();
    screen->searchField()->setFocus();
    type(screen->searchField(), texts::text("مراجع"));
    waitLoaded(screen);

    screen->ageFilter()->setFocus();
    // End picks the last entry of the box whatever the length of the list.
    key(screen->ageFilter(), Qt::Key_End);  // "کودک"
    // The last page stays on screen, loaded, until the new query's own arrives.
    waitFor(screen, [](const PatientsView &v) {
        return v.load == PatientsLoad::loaded && v.page.total == 3;
    });
    EXPECT_EQ(screen->view().query.age, PatientAgeFilter::minor);
    EXPECT_EQ(screen->view().page.total, 3);
    EXPECT_TRUE(screen->chipsRow()->isVisible());
    // The search is still set at this point, so the single chip also shows that a search counts as
    // no filter chip.
    EXPECT_EQ(buttonLabelled(texts::text(texts::kClearAll)), nullptr) << "one chip: no clear all";

    screen->statusFilter()->setFocus();
    key(screen->statusFilter(), Qt::Key_Down);  // the first status
    waitLoaded(screen);
    // A second filter brings the button. The assertion stops the test here, since the next line
    // clicks whatever the lookup returns.
    ASSERT_NE(buttonLabelled(texts::text(texts::kClearAll)), nullptr);
    QTest::mouseClick(buttonLabelled(texts::text(texts::kClearAll)), Qt::LeftButton);
    waitLoaded(screen);
    EXPECT_EQ(screen->view().query.age, PatientAgeFilter::all);
    EXPECT_EQ(screen->view().query.status, std::nullopt);
    EXPECT_EQ(screen->view().query.search, texts::text("مراجع"));
    EXPECT_FALSE(screen->chipsRow()->isVisible());

    // One chip's own close control.
    screen->balanceFilter()->setFocus();
    key(screen->balanceFilter(), Qt::Key_Down);
    waitLoaded(screen);
    QAbstractButton *remove
        = buttonLabelled(texts::text(texts::kRemoveFilterPrefix) + texts::text(texts::kHasBalance));
    // The control carries the name of its filter in its label, which is how the right one is
    // found; null here means that no chip was made for the balance.
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    waitLoaded(screen);
    EXPECT_EQ(screen->view().query.balance, PatientBalanceFilter::all);
}

TEST_F(PatientScreensTest, ARowOpensThePanelItsPhoneCopiesAndTheNextChevronPointsLeft)
{
    seedPatients(3);
    PatientsScreen *screen = showPatients();
    clickRow(screen, 0, PatientsTableModel::phone);
    ui.settle();
    // Patient 1 is stored as +989121000001. The clipboard gets the national form, with 0 in place
    // of +98.
    EXPECT_EQ(clipboard.text(), QStringLiteral("09121000001")) << "the number in its ASCII form";
    EXPECT_EQ(panel(), nullptr) << "the phone copies and opens nothing";

    clickRow(screen, 0, PatientsTableModel::name);
    ui.waitUntil([this] { return panel() != nullptr && panel()->view().item.has_value(); });
    EXPECT_EQ(panel()->view().item->id, QStringLiteral("p-01"));

    // Right to left: the later page is on the left, its chevron pointing left.
    const QWidget *window = ui.window();
    // Both positions are mapped to the window, because two widgets' own x values compare only when
    // they share a parent.
    const int next = screen->nextPageButton()->mapTo(window, QPoint()).x();
    const int previous = screen->previousPageButton()->mapTo(window, QPoint()).x();
    EXPECT_LT(next, previous);
    EXPECT_EQ(screen->nextPageButton()->toolTip(), texts::text(texts::kNextPage));
}

TEST_F(PatientScreensTest, WithoutTheRegisterPermissionThereIsNoRegisterButtonOrEmptyAction)
{
    // No patients are seeded, so the table is in its empty state. That state can offer
    // registration too, and the lookup by label below covers it as well as the header's button.
    setPermissions({QStringLiteral("patient.read")});
    PatientsScreen *screen = showPatients();
    EXPECT_FALSE(screen->registerButton()->isVisible());
    ASSERT_TRUE(screen->table()->showsEmptyState());
    EXPECT_EQ(buttonLabelled(texts::text(texts::kRegisterButton)), nullptr);
    // The same page stays open through the change: the button has to follow the permissions
    // without the page being made again.
    setPermissions({QStringLiteral("patient.create")});
    ui.settle();
    EXPECT_TRUE(screen->registerButton()->isVisible());
}

TEST_F(PatientScreensTest, RegisteringByKeysWritesThePatientAndOpensItsPanel)
{
    PatientsScreen *screen = showPatients();
    QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
    ui.waitUntil([this] { return ui.window()->findChild<PatientRegisterForm *>() != nullptr; });
    ui.settle();
    PatientRegisterForm *form = ui.window()->findChild<PatientRegisterForm *>();
    EXPECT_EQ(form->fields()->guardianRow(), nullptr) << "registration never asks for guardians";

    // Enter in either name moves on to the next field and checks nothing yet.
    form->fields()->firstName()->input()->setFocus();
    // The name is still empty. The focus moves on all the same and no message appears, so Enter
    // here must not check the field.
    key(form->fields()->firstName()->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_EQ(QApplication::focusWidget(), form->fields()->lastName()->input());
    EXPECT_EQ(form->fields()->firstName()->error(), std::nullopt);
    key(form->fields()->lastName()->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_EQ(QApplication::focusWidget(), form->fields()->phone()->input());
    EXPECT_EQ(form->fields()->lastName()->error(), std::nullopt);
    // Read from the table itself: moving through the names has written nothing.
    EXPECT_TRUE(patientRows().empty());

    // Enter further on sends the empty form: the messages, the focus on the first name.
    key(form->fields()->phone()->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_EQ(QApplication::focusWidget(), form->fields()->firstName()->input());
    EXPECT_EQ(form->fields()->firstName()->error(), texts::text(texts::kFirstNameRequired));
    EXPECT_EQ(form->fields()->lastName()->error(), texts::text(texts::kLastNameRequired));
    EXPECT_EQ(form->fields()->phone()->error(), texts::text(texts::kMobileInvalid));
    EXPECT_TRUE(patientRows().empty());

    // The failed attempt left the focus on the first name, so typing can start there without
    // setting it again.
    type(form->fields()->firstName()->input(), texts::text("سارا"));
    form->fields()->lastName()->input()->setFocus();
    type(form->fields()->lastName()->input(), texts::text("احمدی"));
    form->fields()->phone()->input()->setFocus();
    type(form->fields()->phone()->input(), texts::text("۰۹۱۲۷۶۵۴۳۲۱"));
    key(form->fields()->phone()->input(), Qt::Key_Return);
    ui.waitUntil([this] { return panel() != nullptr && panel()->view().item.has_value(); });
    const std::vector<db::Patient> rows = patientRows();
    ASSERT_EQ(rows.size(), 1u);
    // Typed with Persian digits and a leading 0, stored in the international form with ASCII
    // digits.
    EXPECT_EQ(rows[0].phone, QStringLiteral("+989127654321"));
    const std::vector<db::SyncOutboxData> actions = actionRows();
    // Exactly one action, so the empty form sent earlier left nothing in the outbox either.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].actionType, QStringLiteral("CreatePatient"));
    // Nobody touched the referral source in this test; a registration left alone is sent as a
    // walk-in.
    EXPECT_NE(actions[0].payloadJson.indexOf(QStringLiteral("\"WALK_IN\"")), -1);
    EXPECT_EQ(panel()->view().item->id, rows[0].id) << "the panel opens on the new patient";
    waitFor(screen, [](const PatientsView &v) { return v.page.total == 1; });
}

TEST_F(PatientScreensTest, AReusedMobileClosesWithThatPatientAndOffersNoUndo)
{
    seedPatients(1);
    auto *form = new PatientRegisterForm(container);
    // A bare widget gives the panel a window to open on; this test needs no patients page behind
    // it.
    ui.show(new QWidget);
    bool done = false;
    std::optional<QString> answer;
    // This coroutine captures by reference. That works because the lambda, the flags and the form
    // pointer all live in the test body, which waits for `done` before it leaves.
    auto open = [&]() -> QCoro::Task<> {
        form->bind();
        DeskSlideoverOptions options;
        const QVariant result = co_await form->showPanel(
            ui.window(), texts::text(texts::kRegisterTitle), std::move(options));
        // The panel answers with a patient's identifier. An invalid result, a panel closed without
        // one, becomes an empty optional and so cannot pass for an empty identifier.
        answer = result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
        done = true;
    };
    QCoro::Task<> running = open();
    ui.settle();
    // The mobile is that of p-01 in Arabic-Indic digits, while the row stores +989121000001. The
    // two meet only if digits and prefix are brought to one form before the lookup.
    sendByKeys(form, "مراجع", "دیگر", "٠٩١٢١٠٠٠٠٠١");
    ui.waitUntil([&] { return done; });
    EXPECT_EQ(answer, QStringLiteral("p-01"));
    EXPECT_TRUE(actionRows().empty()) << "nothing queued, so no undo";
    EXPECT_EQ(buttonLabelled(undo_texts::kUndoAction), nullptr);
    // The other name typed here made no second row: the stored patient was used.
    EXPECT_EQ(patientRows().size(), 1u);
}

TEST_F(PatientScreensTest, TheEditPanelSendsTheDifferenceAndNothingWhenUnchanged)
{
    seedPatients(1, [](int, testing::PatientRowBuilder &row) {
        // The date is 1385/01/01 in the Persian calendar, which the form shows. Therapist t-9 is
        // left out of the roster on purpose, as it holds only t-1 and t-2.
        row.childBirthDate(birthDateInstant(QDate(2006, 3, 21)))
            .primaryTherapistProfileId(QStringLiteral("t-9"));
    });
    // The repository is a temporary. It lives to the end of this statement, and `await` returns
    // only when the read is over.
    const auto item = await(PatientListRepository(database).itemsWithIds({QStringLiteral("p-01")}));
    ASSERT_EQ(item.size(), 1u);
    ui.show(new QWidget);
    bool done = false;
    bool saved = false;
    PatientEditForm *form = openEdit(item[0], done, saved);
    EXPECT_EQ(form->fields()->phone(), nullptr) << "mobile and national id are not editable";
    EXPECT_EQ(form->fields()->nationalId(), nullptr);
    EXPECT_EQ(form->fields()->birthDate()->input()->text(), QStringLiteral("1385/01/01"));
    EXPECT_EQ(form->fields()->therapistBox()->currentIndex(), -1)
        << "a therapist who is not among today's shows no entry";
    // Emptying the birth date leaves it as stored; saving that changes nothing.
    form->fields()->birthDate()->input()->clear();
    form->fields()->birthDate()->input()->setFocus();
    key(form->fields()->birthDate()->input(), Qt::Key_Return);
    ui.waitUntil([&] { return done; });
    // The panel did close, but as not saved: with no difference to the stored patient there is no
    // action to queue.
    EXPECT_FALSE(saved);
    EXPECT_TRUE(actionRows().empty());

    // Left true from the first panel, the flag would end the next wait before the second panel had
    // closed.
    done = false;
    form = openEdit(item[0], done, saved);
    form->fields()->firstName()->input()->setFocus();
    // The field holds the stored name. Selecting it makes the typed text replace the old name
    // instead of joining it.
    form->fields()->firstName()->input()->selectAll();
    type(form->fields()->firstName()->input(), texts::text("نگار"));
    // Enter in the names moves on; in the file number it saves.
    key(form->fields()->firstName()->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_FALSE(done);
    EXPECT_EQ(QApplication::focusWidget(), form->fields()->lastName()->input());
    key(form->fields()->lastName()->input(), Qt::Key_Return);
    ui.settle();
    EXPECT_FALSE(done);
    EXPECT_EQ(QApplication::focusWidget(), form->fields()->fileNumber()->input());
    key(form->fields()->fileNumber()->input(), Qt::Key_Return);
    ui.waitUntil([&] { return done; });
    EXPECT_TRUE(saved);
    const std::vector<db::SyncOutboxData> actions = actionRows();
    // One action in all, which also confirms that the unchanged save before it queued nothing
    // late.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].actionType, QStringLiteral("UpdatePatient"));
    EXPECT_NE(actions[0].payloadJson.indexOf(texts::text("نگار")), -1);
    EXPECT_EQ(actions[0].payloadJson.indexOf(QStringLiteral("primary_therapist")), -1)
        << "the therapist stays unless another entry is chosen";
    // The payload carries the change alone. An untouched birth date must not be sent, or it could
    // overwrite a newer one on the server.
    EXPECT_EQ(actions[0].payloadJson.indexOf(QStringLiteral("birth")), -1);
}

// A referral source the server stored and this desk's list does not name shows under the
// server's label (a fixed text without one) and stays as it is through an edit of the name; a
// source picked from the list replaces it.
TEST_F(PatientScreensTest, AnUnlistedReferralSourceStaysUnlessAnotherIsPicked)
{
    // Both patients carry the same source, but only the first has the server's label, so the loop
    // below meets both ways of naming an unlisted source.
    seedPatients(2, [](int index, testing::PatientRowBuilder &row) {
        row.referralSource(QStringLiteral("PODCAST"));
        if (index == 1)
            row.sourceLabelFa(texts::text("پادکست"));
    });
    const auto items = await(PatientListRepository(database).itemsWithIds(
        {QStringLiteral("p-01"), QStringLiteral("p-02")}));
    ASSERT_EQ(items.size(), 2u);
    ui.show(new QWidget);
    for (const PatientListItem &item : items) {
        SCOPED_TRACE(item.id.toStdString());
        // The expected text follows the patient: p-01 shows the server's label, p-02 the fixed
        // text for a stored source without one.
        const QString label = item.sourceLabelFa ? *item.sourceLabelFa
                                                 : texts::text(texts::kReferralStoredUnlisted);
        bool done = false;
        bool saved = false;
        PatientEditForm *form = openEdit(item, done, saved);
        QComboBox *referral = form->fields()->referralBox();
        EXPECT_EQ(referral->currentText(), label);
        QLineEdit *first = form->fields()->firstName()->input();
        first->setFocus();
        first->selectAll();
        type(first, texts::text("نگار"));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        ui.waitUntil([&] { return done; });
        ASSERT_TRUE(saved);
        const std::vector<db::SyncOutboxData> actions = actionRows();
        ASSERT_FALSE(actions.empty());
        // The last action is the one this round queued. Only the name was edited, so the source
        // must not appear in it at all.
        EXPECT_EQ(actions.back().payloadJson.indexOf(QStringLiteral("referral_source")), -1)
            << "the stored source is not replaced by a walk-in nobody chose";
    }

    // Another source picked by keys from the list is sent.
    const auto edited
        = await(PatientListRepository(database).itemsWithIds({QStringLiteral("p-01")}));
    ASSERT_EQ(edited.size(), 1u);
    bool done = false;
    bool saved = false;
    PatientEditForm *form = openEdit(edited[0], done, saved);
    QComboBox *referral = form->fields()->referralBox();
    referral->setFocus();
    // Goes up one entry at a time from the stored source. The second condition ends the loop at
    // the top of the list if the wanted entry is not there, and the assertion after it reports
    // that.
    while (referral->currentText() != texts::text(texts::kReferralTelegram)
           && referral->currentIndex() > 0)
        key(referral, Qt::Key_Up);
    ASSERT_EQ(referral->currentText(), texts::text(texts::kReferralTelegram));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ui.waitUntil([&] { return done; });
    ASSERT_TRUE(saved);
    // Counts over the whole outbox, the two name edits included, so a 1 means that this last edit
    // alone sent the new source.
    int sent = 0;
    for (const db::SyncOutboxData &action : actionRows())
        sent += action.payloadJson.contains(QStringLiteral("\"TELEGRAM\"")) ? 1 : 0;
    EXPECT_EQ(sent, 1);
}

TEST_F(PatientScreensTest, ThePanelShowsActionsByPermissionAndCreditByState)
{
    seedPatients(1, [](int, testing::PatientRowBuilder &row) {
        // The name has spaces around it and the patient is a minor; the label is checked for
        // starting with one person.
        row.guardianSummaryJson(
               QStringLiteral(R"([{"display_name":" مریم ","relationship":"MOTHER"}])"))
            .isMinor(true);
    });
    setPermissions({QStringLiteral("patient.create")});
    ui.show(new QWidget);
    QCoro::Task<> open = openPatientSlideover(container, ui.window(), QStringLiteral("p-01"));
    // The patient and the credit are read separately, so the wait covers both. Before that the
    // credit label would still show its loading state.
    ui.waitUntil([this] {
        return panel() && panel()->view().item
               && panel()->view().creditShown != PatientCreditShown::loading;
    });
    ui.settle();
    EXPECT_EQ(panel()->bookButton(), nullptr);
    EXPECT_EQ(panel()->editButton(), nullptr);
    EXPECT_NE(panel()->callButton(), nullptr) << "only the call";
    EXPECT_EQ(panel()->creditLabel()->text(), texts::text(texts::kNoCredit));
    EXPECT_EQ(panel()->addCreditButton(), nullptr) << "no deposit without the billing permission";
    EXPECT_TRUE(panel()->guardiansLabel()->text().startsWith(texts::text("۱ نفر")));
    // The old window goes before the next panel opens, so that panel() cannot find the body of the
    // earlier one.
    ui.closeWindow();

    // The billing permission is given from here on. A missing deposit button can now only be due
    // to the credit, not to the permission as in the first part.
    setPermissions({QStringLiteral("patient.create"), QStringLiteral("billing.create")});
    setCredit(std::nullopt);
    ui.show(new QWidget);
    QCoro::Task<> again = openPatientSlideover(container, ui.window(), QStringLiteral("p-01"));
    ui.waitUntil([this] {
        return panel() && panel()->view().item
               && panel()->view().creditShown != PatientCreditShown::loading;
    });
    ui.settle();
    EXPECT_EQ(panel()->creditLabel()->text(), texts::text(texts::kCreditUnreadable));
    EXPECT_EQ(panel()->addCreditButton(), nullptr) << "an unreadable credit offers no deposit";
    ui.closeWindow();

    setCredit(PatientCredit{1'250'000, QStringLiteral("IRR")});
    ui.show(new QWidget);
    QCoro::Task<> third = openPatientSlideover(container, ui.window(), QStringLiteral("p-01"));
    ui.waitUntil([this] {
        return panel() && panel()->view().item
               && panel()->view().creditShown != PatientCreditShown::loading;
    });
    ui.settle();
    // With the permission unchanged, a credit above zero is what brings the deposit button.
    EXPECT_EQ(panel()->view().creditShown, PatientCreditShown::positive);
    EXPECT_NE(panel()->addCreditButton(), nullptr);
}

TEST_F(PatientScreensTest, ThePanelKeepsThePatientWhenSyncGivesItTheServersId)
{
    seedPatients(1, [](int, testing::PatientRowBuilder &row) {
        // A patient made on this desk and not yet synced: a local identifier and a row still
        // marked dirty.
        row.id(QStringLiteral("local-1")).syncState(QStringLiteral("dirty"));
    });
    ui.show(new QWidget);
    QCoro::Task<> open = openPatientSlideover(container, ui.window(), QStringLiteral("local-1"));
    ui.waitUntil([this] { return panel() && panel()->view().item; });
    // The mapping and the row's new identifier go in by one write. The mapping ties local-1, with
    // which the panel was opened, to srv-1; the row itself no longer says what it was called.
    await(database->write([this](sql::Connection &c) {
        IdMapRepository::applyMappingsIn(
            c,
            QStringLiteral("action-1"),
            clock->now(),
            {SyncIdMapping{
                QStringLiteral("local-1"), QStringLiteral("srv-1"), QStringLiteral("patient")}});
        c.execute("UPDATE patients SET id = 'srv-1', sync_state = 'clean' WHERE id = 'local-1'");
    }));
    // The item is tested before its identifier, because the panel may have none for a moment while
    // it reads again.
    ui.waitUntil([this] {
        return panel()->view().item && panel()->view().item->id == QStringLiteral("srv-1");
    });
    EXPECT_EQ(panel()->missingLabel(), nullptr);
    EXPECT_EQ(panel()->view().item->displayName, texts::text("مراجع شماره 01"));
}

TEST_F(PatientScreensTest, TheCallDialogSendsItsEntryAndTheFollowUpNoteOnlyWithAFollowUp)
{
    seedPatients(1);
    ui.show(new QWidget);
    auto *dialog = new PatientCallDialog(container, QStringLiteral("p-01"));
    QCoro::Task<QVariant> shown = dialog->showDialog(ui.window());
    ui.settle();
    // Compared with a default input as a whole, so a default that slips into any compared field of
    // the dialog fails here.
    EXPECT_EQ(dialog->pendingCall(), PatientCallInput()) << "defaults: reached, nothing else";
    QTest::mouseClick(dialog->outcomeChips()[2], Qt::LeftButton);
    // Typed in minutes and handed over in seconds: 15 × 60 = 900.
    type(dialog->durationEdit(), QStringLiteral("15"));
    dialog->setFollowUpDay(QDate(2026, 3, 4));
    EXPECT_TRUE(dialog->followUpNoteRow()->isVisible());
    dialog->followUpNoteEdit()->setFocus();
    type(dialog->followUpNoteEdit(), texts::text("تماس دوباره"));
    // Takes the day away and hides the note's row. The text stays in the hidden field, and
    // pendingCall leaves it out as long as there is no day.
    QTest::mouseClick(dialog->removeFollowUpButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_FALSE(dialog->followUpNoteRow()->isVisible());
    const PatientCallInput call = dialog->pendingCall();
    EXPECT_EQ(call.outcome, PatientCallOutcome::voicemail);
    EXPECT_EQ(call.durationSec, 900);
    EXPECT_EQ(call.followUpAt, std::nullopt);
    EXPECT_TRUE(call.followUpNote.isEmpty()) << "no note about a follow-up that was removed";
    EXPECT_EQ(dialog->followUpNoteEdit()->maxLength(), 500);

    dialog->setFollowUpDay(QDate(2026, 3, 4));
    // Only a day is given and the dialog adds the hour: 05:30 UTC is 09:00 at an offset of +03:30.
    // The note typed earlier comes back along with the day.
    EXPECT_EQ(dialog->pendingCall().followUpAt->toIso(), QStringLiteral("2026-03-04T05:30:00Z"));
    EXPECT_EQ(dialog->pendingCall().followUpNote, texts::text("تماس دوباره"));
    // Five characters over the limit: the text is cut to the first 1000 and not refused as a
    // whole.
    type(dialog->noteEdit(), QString(1005, QLatin1Char('x')));
    EXPECT_EQ(dialog->noteEdit()->toPlainText().size(), 1000);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // The call is written before the dialog closes, so the tables are read only after that. One
    // call and one queued action belong to one submit.
    ui.waitUntil([dialog] { return dialog->isClosed(); });
    const auto calls = await(
        database->read([](sql::Connection &c) { return db::select<db::PatientCallsTable>(c); }));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].outcome, QStringLiteral("VOICEMAIL"));
    EXPECT_EQ(actionRows().size(), 1u);
}

// The rows' tints and dimming move over 160 ms with the frames, each row on its own and followed
// by its patient across a new page; under reduced motion they change at once. No database: the
// table alone, fed one page by hand.
TEST(PatientsTableLooks, RowChangesEaseOverTheFramesPerPatient)
{
    testing::DeskScreenFixture ui;
    auto *table = new PatientsTable;
    std::vector<PatientListItem> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[std::size_t(i)].id = QStringLiteral("p-%1").arg(i + 1);
        rows[std::size_t(i)].displayName = QStringLiteral("مراجع %1").arg(i + 1);
        rows[std::size_t(i)].status = QStringLiteral("ACTIVE");
    }
    rows[1].status = QStringLiteral("DISCHARGED");
    table->model()->setPage(rows, {}, std::nullopt);
    ui.show(table, {1400, 500});
    PatientsTableView *view = table->view();
    // Offscreen there is no real pointer, so a move event is sent to the viewport. `repaint`
    // paints at once, where `update` would wait for the event loop; the row has its new look to
    // move towards before any frame advances.
    const auto hover = [view](int row) {
        const QPoint at = view->cellRect(row, PatientsTableModel::name).center();
        QMouseEvent move(QEvent::MouseMove,
                         at,
                         view->viewport()->mapToGlobal(at),
                         Qt::NoButton,
                         Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        view->viewport()->repaint();
    };
    // A first paint before anything changes, so each row has a look to start from.
    view->viewport()->repaint();
    ASSERT_TRUE(view->shownRowLook(1));
    EXPECT_DOUBLE_EQ(view->shownRowLook(1)->opacity, 0.55) << "a discharged patient is dimmed";
    // An invalid colour stands for a row without a tint.
    EXPECT_FALSE(view->shownRowLook(1)->background.isValid());

    // The pointer comes over the dimmed row: its tint and opacity ease in, not at once.
    hover(1);
    ASSERT_EQ(view->hoveredRow(), 1);
    const QColor hoverTint = DeskColors(view).deskHover();
    // 40 of the 160 ms are a quarter of the time. Opacity goes from 0.55 to 1.0, so half of the
    // way is 0.55 + 0.45 × 0.5 = 0.775, and an even pace would have reached only 0.6625 by now.
    ui.frames.advance(40);
    const DeskRowLook early = *view->shownRowLook(1);
    EXPECT_GT(early.opacity, 0.55);
    EXPECT_LT(early.opacity, 1.0);
    EXPECT_LT(early.background.alphaF(), hoverTint.alphaF());
    // The ease-out curve has covered well over half of the change after a quarter of the time.
    EXPECT_GT(early.opacity, 0.55 + 0.45 * 0.5);
    EXPECT_EQ(*view->shownRowLook(0), (DeskRowLook{QColor(), 1.0})) << "the other rows stay";

    // A new page with the same patients in another order: the change follows the patient.
    std::vector<PatientListItem> reordered{rows[1], rows[0], rows[2]};
    table->model()->setPage(reordered, {}, std::nullopt);
    // No frame has passed since the new page was set, so the patient's opacity must be exactly
    // what it was in its old row. Had the change stayed with the row number, row 1 would still be
    // half tinted.
    const DeskRowLook followed = *view->shownRowLook(0);
    EXPECT_DOUBLE_EQ(followed.opacity, early.opacity);
    EXPECT_EQ(*view->shownRowLook(1), (DeskRowLook{QColor(), 1.0}));
    // The patient now sits in row 0 while the pointer was last over row 1, so the pointer is moved
    // after it.
    hover(0);
    // 200 ms is more than the whole 160, so the change has to be complete. Under the pointer a
    // discharged patient is shown at full opacity.
    ui.frames.advance(200);
    EXPECT_EQ(*view->shownRowLook(0), (DeskRowLook{hoverTint, 1.0}));

    // Reduced motion: the next change lands on the following frame.
    ui.motion->setReduceMotion(true);
    // Two rows change by this one move: row 2 gains the tint, and row 0 loses it and goes back to
    // being dimmed.
    hover(2);
    // A single short frame, a tenth of the usual time. Eased changes would be only partly done
    // here, so the final looks below show that they were not eased.
    ui.frames.advance(16);
    EXPECT_EQ(*view->shownRowLook(2), (DeskRowLook{hoverTint, 1.0}));
    EXPECT_EQ(*view->shownRowLook(0), (DeskRowLook{QColor(), 0.55}));
    ui.closeWindow();
}

}  // namespace
}  // namespace navira
