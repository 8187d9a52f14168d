// The payments page, its panels and the money field in an offscreen window, driven by keys and
// clicks: the address's search, typing, the no-results state and its reset, paging, a row that
// opens its detail and the provisional receipt, today's totals and the field's regrouping.

#include "core/session/desk_actor_fixture.h"
#include "support/database/row_builders.h"
#include "support/screen/desk_screen_fixture.h"

#include "core/db/local_database_providers.h"
#include "core/printing/print_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_state.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/payments_feature.h"
#include "features/payments/payments_texts.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"
#include "foundation/router/route_table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace navira {
namespace {

// The text must be a valid ISO instant: the parse result is dereferenced without a check, so this
// is for literals written in the tests.
Instant screenAt(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Key events that carry the text (keyClicks refuses Persian).
void typeInto(QWidget *target, const QString &text)
{
    // One press and one release go out per UTF-16 unit, with key code 0 and only the text set, so
    // a field takes the character from the event's text. sendEvent delivers before it returns and
    // does not take ownership, which is why the events can live on the stack. What is typed joins
    // the text already in the field; nothing is cleared first.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

void pressKey(QWidget *target, int key)
{
    QTest::keyClick(target, Qt::Key(key));
}

// Runs the payments page against a real test database. Each test writes its rows first, opens an
// address through the feature's own routes, then clicks or types and reads what the widgets show.
// The container hands the page this fixture's database, clock, timers, staff names and print
// service, so time moves only by hand and printing is counted instead of opening a browser.
class PaymentsScreenTest : public DeskActorFixture
{
public:
    PaymentsScreenTest()
    {
        addConnection(QStringLiteral("conn-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // The clock stands at 10:00 UTC. The rows the tests stamp between 06:00 and 09:30 of that
        // day therefore count as today, and those of the day before do not.
        uiClock->set(screenAt("2026-03-01T10:00:00Z"));
        // The overrides are all in place before a test can make the page, so the page's first read
        // already finds this database and clock.
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(uiClock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
        // The addPayment rows and the bulk rows are received by user-1, the one id this map gives
        // a name to.
        container.overrideWithValue(
            deviceStaffNamesProvider,
            PaymentStaffNames{{QStringLiteral("user-1"), QStringLiteral("سارا کریمی")}});
        PrivatePrintOptions options;
        // The path is read once, here, and kept by value in the closure, so later calls do not go
        // back to the folder object.
        options.supportFolder = [path = folder.path()] {
            return path;
        };
        options.timers = timers;
        // Stands in for the browser: it counts the call and reports success, so a test can wait
        // for browsersOpened to reach 1 as the proof that a print got all the way through.
        options.openBrowser = [this](QUrl) -> QCoro::Task<bool> {
            ++browsersOpened;
            co_return true;
        };
        container.overrideWithValue(privatePrintServiceProvider,
                                    std::make_shared<PrivatePrintService>(options));
        ui.installToastSink(container);
        registerDeskFeature_features_payments(registry);
        // The patients and the appointment that later rows point to. Payments name patient-1 or
        // patient-2, and a queued counter payment names apt-1. The display name of patient-2 is
        // what the search tests look for, so changing it breaks them.
        await(database->write([](sql::Connection &c) {
            testing::PatientRowBuilder{}.id(QStringLiteral("patient-1")).insertInto(c);
            testing::PatientRowBuilder{}
                .id(QStringLiteral("patient-2"))
                .displayName(QStringLiteral("نگار امینی"))
                .insertInto(c);
            testing::AppointmentRowBuilder{}
                .id(QStringLiteral("apt-1"))
                .patientDisplayName(QStringLiteral("کاوه شریفی"))
                .insertInto(c);
        }));
    }
    // The window goes while the container and the registry are still alive. Members are destroyed
    // in reverse order of declaration, so without this call the container would be gone before the
    // window that shows a page built on it.
    ~PaymentsScreenTest() override { ui.closeWindow(); }

    // Writes a payment as the local mirror holds it, with a reference code made from the id: p1
    // gets RC-p1. The await returns once the write is done, so a page opened afterwards finds the
    // row. Pass "conflict" as the sync state for a payment that is listed but not counted in the
    // day's total.
    void addPayment(const QString &id,
                    const char *patient,
                    qint64 amount,
                    Instant received,
                    const char *sync = "clean",
                    const char *method = "CASH")
    {
        await(database->write([=](sql::Connection &c) {
            testing::LocalPaymentRecordRowBuilder{}
                .id(id)
                .patientId(QString::fromLatin1(patient))
                .amount(amount)
                .method(QString::fromLatin1(method))
                .receivedAt(received)
                .receivedByUserId(QStringLiteral("user-1"))
                .allocationJson(QStringLiteral("[]"))
                .referenceCode(QStringLiteral("RC-") + id)
                .syncState(QString::fromLatin1(sync))
                .insertInto(c);
        }));
    }

    // Queues a payment that exists only in the outbox: 450,000 by card terminal, for apt-1. The
    // action id doubles as the id of the row on the page. Its time, 09:30, is later than that of
    // the payments the tests add beside it, so it lists first under the default newest-first
    // order. The status decides whether it reads as waiting or as refused.
    void queueCounterPayment(const char *id, const char *status = "queued")
    {
        await(database->write([=](sql::Connection &c) {
            testing::OutboxRowBuilder{}
                .clientActionId(QString::fromLatin1(id))
                .actionType(QStringLiteral("RecordAppointmentCounterPayment"))
                .entityId(QStringLiteral("apt-1"))
                .payloadJson(QStringLiteral(R"({"amount":450000,"method":"CARD_TERMINAL"})"))
                .status(QString::fromLatin1(status))
                .createdAtLocal(screenAt("2026-03-01T09:30:00Z"))
                .insertInto(c);
        }));
    }

    // Makes the page the way the app does, by matching the address against the registered routes,
    // so the query part of the address is exercised too. The address must lead to the payments
    // page, because the cast is not checked.
    PaymentsScreen *open(const QString &location, QSize size = QSize(1200, 800))
    {
        router::RouteTable table(registry.routes());
        const router::RouteMatch match = table.match(router::Location::parse(location));
        auto *screen
            = static_cast<PaymentsScreen *>(registry.makePage({container, match, nullptr}));
        ui.show(screen, size);
        // A value is enough here, even one that is still loading: on a long list this can return
        // with only the preview of the newest rows. A test that needs the whole list has to wait
        // for isLoading to end as well.
        ui.waitUntil([screen] { return screen->view().list.value() != nullptr; });
        ui.settle();
        return screen;
    }

    // The ids in the order shown, and only those of the page on screen: a list of 60 at 25 a page
    // gives 25.
    static QStringList rowIds(const DeskTable<PaymentListItem> *table)
    {
        QStringList ids;
        for (const PaymentListItem &item : table->rows())
            ids << item.id;
        return ids;
    }

    // The row counts from 0 within the page on screen. The click is sent to the viewport, since an
    // item view takes its mouse events there and visualRect answers in the viewport's coordinates.
    void clickRow(DeskTable<PaymentListItem> *table, int row)
    {
        QWidget *viewport = table->view()->viewport();
        const QRect cell = table->view()->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
        ui.settle();
    }

    testing::DeskScreenFixture ui;
    // Must stay above timers, whose initializer dereferences this pointer; members are initialized
    // in the order they are declared.
    std::shared_ptr<ManualClock> uiClock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*uiClock);
    state::ProviderContainer container;
    DeskFeatureRegistry registry;
    int browsersOpened = 0;
};

TEST_F(PaymentsScreenTest, TheAddressSeedsTheSearchAndTypingFiltersUntilNothingIsLeft)
{
    addPayment(QStringLiteral("p1"), "patient-1", 120'000, screenAt("2026-03-01T06:00:00Z"));
    addPayment(QStringLiteral("p2"), "patient-2", 80'000, screenAt("2026-03-01T07:00:00Z"));
    // The query is the percent-encoded UTF-8 of the name that the search box must then show. Only
    // patient-2 bears it, so p2 alone is left and the badge totals its 80,000, not the 200,000 of
    // both.
    PaymentsScreen *screen = open(QStringLiteral("/payments?q=%D9%86%DA%AF%D8%A7%D8%B1"));
    EXPECT_EQ(screen->searchBox()->text(), QStringLiteral("نگار"));
    EXPECT_EQ(rowIds(screen->table()), QStringList{QStringLiteral("p2")});
    ASSERT_TRUE(screen->totalBadge()->isVisible());
    EXPECT_TRUE(screen->totalBadge()->text().startsWith(QStringLiteral("۸۰٬۰۰۰ تومان")));

    // Sorting is kept by the reset below.
    screen->sortBox()->setFocus();
    // One step down from the default order selects oldest first, without opening the box's list.
    pressKey(screen->sortBox(), Qt::Key_Down);
    EXPECT_EQ(screen->view().tab.sort, PaymentSort::oldest);

    screen->searchBox()->setFocus();
    // The leading space makes this a second word after the one from the address. No patient has
    // both, so the filter leaves nothing.
    typeInto(screen->searchBox(), QStringLiteral(" بیژن"));
    ui.settle();
    EXPECT_TRUE(screen->table()->rows().empty());
    ASSERT_NE(screen->statePanel(), nullptr);
    EXPECT_FALSE(screen->totalBadge()->isVisible());
    EXPECT_FALSE(screen->printButton()->isEnabled());
    auto *noResults = screen->statePanel()->findChild<DeskEmptyState *>();
    ASSERT_NE(noResults, nullptr);
    ASSERT_NE(noResults->actionButton(), nullptr);
    QTest::mouseClick(noResults->actionButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(screen->searchBox()->text(), QString());
    EXPECT_TRUE(screen->view().tab.filter.isEmpty());
    EXPECT_EQ(screen->view().tab.sort, PaymentSort::oldest);
    // Oldest first puts p1 (06:00) ahead of p2 (07:00). Under the default order the pair would be
    // reversed, so this shows that the reset cleared the search and left the sort alone.
    EXPECT_EQ(rowIds(screen->table()), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
}

TEST_F(PaymentsScreenTest, NothingAtAllShowsTheEmptyStateWithoutTotalOrPrint)
{
    // With no row and no search the same kind of panel appears as for an empty search result, so
    // the title is checked to tell what it says here.
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    ASSERT_NE(screen->statePanel(), nullptr);
    const auto *empty = screen->statePanel()->findChild<DeskEmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, QStringLiteral("پرداختی پیدا نشد"));
    EXPECT_FALSE(screen->printButton()->isEnabled());
    EXPECT_FALSE(screen->totalBadge()->isVisible());
    EXPECT_FALSE(screen->truncationNotice()->isVisible());
}

TEST_F(PaymentsScreenTest, PagesMoveByClicksAndThePageSizeByKeys)
{
    await(database->write([](sql::Connection &c) {
        // Rows one minute apart, so a higher number is a newer payment, and ids padded to two
        // digits. At 25 a page, 60 rows make pages of 25, 25 and 10.
        for (int i = 0; i < 60; ++i) {
            testing::LocalPaymentRecordRowBuilder{}
                .id(QStringLiteral("bulk-%1").arg(i, 2, 10, QLatin1Char('0')))
                .patientId(QStringLiteral("patient-1"))
                .amount(10'000 + i)
                .method(QStringLiteral("CASH"))
                .receivedAt(Instant::fromUnixSeconds(1'772'300'000 + i * 60))
                .receivedByUserId(QStringLiteral("user-1"))
                .allocationJson(QStringLiteral("[]"))
                .insertInto(c);
        }
    }));
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    EXPECT_EQ(screen->table()->rows().size(), 25u);
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۱ از ۳"));
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("۶۰ پرداخت"));
    EXPECT_FALSE(screen->previousButton()->isEnabled());
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۳ از ۳"));
    EXPECT_EQ(screen->table()->rows().size(), 10u);
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    // Newest first, the two full pages take bulk-59 down to bulk-10, so the last page begins at
    // bulk-09 and ends at bulk-00.
    EXPECT_EQ(screen->table()->rows().front().id, QStringLiteral("bulk-09"));

    screen->pageSizeBox()->setFocus();
    // Two steps down take the page size from 25 to 100. All 60 rows then fit on one page, and the
    // view must leave page 3, which no longer exists.
    pressKey(screen->pageSizeBox(), Qt::Key_Down);
    pressKey(screen->pageSizeBox(), Qt::Key_Down);
    ui.settle();
    EXPECT_EQ(screen->view().tab.pageSize, 100);
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۱ از ۱"));
    EXPECT_EQ(screen->table()->rows().size(), 60u);

    // A list that shrinks below the page on screen shows the last page.
    PaymentsView smaller = screen->view();
    // Rendered by hand from a changed copy of the view: 30 rows at 25 a page make two pages, so a
    // request for page 3 falls back to page 2 with the 5 rows that remain.
    smaller.tab.pageSize = 25;
    smaller.tab.page = 3;
    PaymentMirrorPage fewer = *smaller.list.value();
    fewer.items.resize(30);
    smaller.list = state::AsyncValue<PaymentMirrorPage>::data(fewer);
    screen->render(smaller);
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۲ از ۲"));
    EXPECT_EQ(screen->table()->rows().size(), 5u);
}

TEST_F(PaymentsScreenTest, TheNewestRowsShowFirstAndTheWholeListBringsCountTotalsAndSearch)
{
    await(database->write([](sql::Connection &c) {
        // 200 rows exceed the 128 of the preview, which therefore holds bulk-199 down to bulk-072.
        // The one payment of patient-2, bulk-003, lies outside it, so a search over the preview
        // alone could not find it.
        for (int i = 0; i < 200; ++i) {
            testing::LocalPaymentRecordRowBuilder{}
                .id(QStringLiteral("bulk-%1").arg(i, 3, 10, QLatin1Char('0')))
                .patientId(QString::fromLatin1(i == 3 ? "patient-2" : "patient-1"))
                .amount(10'000)
                .method(QStringLiteral("CASH"))
                .receivedAt(Instant::fromUnixSeconds(1'772'300'000 + i * 60))
                .receivedByUserId(QStringLiteral("user-1"))
                .allocationJson(QStringLiteral("[]"))
                .insertInto(c);
        }
    }));
    std::vector<state::AsyncValue<PaymentMirrorPage>> states;
    // Listening starts before the page opens, so the preview is recorded even when the whole list
    // replaces it at once. The handle is kept in a variable to hold the subscription for the
    // length of the test.
    const auto heard = container.listen(paymentsListProvider,
                                        [&states](const auto &next) { states.push_back(next); });
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    ui.waitUntil([screen] { return !screen->view().list.isLoading(); });
    // The preview landed first, as Loading with the newest rows; then the whole list.
    ASSERT_GE(states.size(), 2u);
    // The last state is the whole list and the one before it the preview. Counting from the end
    // allows for earlier loading states that carry no rows.
    const state::AsyncValue<PaymentMirrorPage> &previewed = states[states.size() - 2];
    ASSERT_TRUE(previewed.isLoading());
    ASSERT_NE(previewed.value(), nullptr);
    EXPECT_TRUE(previewed.value()->preview);
    EXPECT_EQ(previewed.value()->items.size(), 128u);
    EXPECT_FALSE(states.back().value()->preview);
    EXPECT_EQ(states.back().value()->items.size(), 200u);

    // What the page shows of the preview: whole pages of the newest rows, no count or total.
    PaymentsView early = screen->view();
    // By now the page has the whole list, so the recorded preview is put back into a copy of its
    // view and rendered to look at that short-lived state.
    early.list = previewed;
    screen->render(early);
    ui.settle();
    ASSERT_TRUE(screen->table()->isVisible());
    EXPECT_EQ(screen->table()->rows().size(), 25u);
    EXPECT_EQ(screen->table()->rows().front().id, QStringLiteral("bulk-199"));
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۱"));
    EXPECT_TRUE(screen->countLabel()->text().isEmpty());
    EXPECT_FALSE(screen->totalBadge()->isVisible());
    EXPECT_FALSE(screen->printButton()->isEnabled());
    QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
    ui.settle();
    EXPECT_EQ(screen->pageLabel()->text(), QStringLiteral("صفحه ۲"));
    // Page 1 of the preview shows bulk-199 to bulk-175, so page 2 starts at bulk-174. Paging works
    // although the number of pages is not yet known.
    EXPECT_EQ(screen->table()->rows().front().id, QStringLiteral("bulk-174"));
    EXPECT_TRUE(screen->previousButton()->isEnabled());

    // A search needs the whole list: the page waits for it, then filters it.
    screen->searchBox()->setFocus();
    typeInto(screen->searchBox(), QStringLiteral("نگار"));
    ui.settle();
    EXPECT_FALSE(screen->table()->isVisible());
    // The view is taken after the typing, so it carries the new search text; only its list is
    // exchanged for the complete one.
    PaymentsView whole = screen->view();
    whole.list = states.back();
    screen->render(whole);
    ui.settle();
    ASSERT_TRUE(screen->table()->isVisible());
    EXPECT_EQ(rowIds(screen->table()), QStringList{QStringLiteral("bulk-003")});
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("۱ پرداخت"));
    EXPECT_TRUE(screen->totalBadge()->isVisible());
    EXPECT_TRUE(screen->printButton()->isEnabled());
}

TEST_F(PaymentsScreenTest, ARowOpensItsDetailAndTheProvisionalReceiptPrints)
{
    addPayment(QStringLiteral("p1"), "patient-1", 120'000, screenAt("2026-03-01T06:00:00Z"));
    queueCounterPayment("act-1");
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    // The queued payment of 09:30 stands above the stored one of 06:00, which makes row 0 the
    // unsent one that the click below opens.
    ASSERT_EQ(rowIds(screen->table()),
              (QStringList{QStringLiteral("act-1"), QStringLiteral("p1")}));
    clickRow(screen->table(), 0);
    ASSERT_EQ(ui.openOverlays(), 1);
    auto *detail
        = qobject_cast<PaymentDetailPanel *>(ui.window()->findChild<PaymentDetailPanel *>());
    ASSERT_NE(detail, nullptr);
    // The panel exists before its content does: the print button stays null until the payment has
    // been read, and the texts are worth reading only from then on.
    ui.waitUntil([detail] { return detail->printButton() != nullptr; });
    const QStringList texts = detail->shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("شناسه: —")));
    EXPECT_TRUE(texts.contains(QStringLiteral("در انتظار ارسال")));
    EXPECT_TRUE(texts.contains(QStringLiteral("کارت\u200Cخوان")));
    EXPECT_TRUE(texts.contains(QStringLiteral("مرتبط با نوبت")));
    EXPECT_TRUE(texts.contains(QStringLiteral("گواهی پرداختی ثبت نشده")));
    EXPECT_EQ(detail->printButton()->text(), QStringLiteral("چاپ موقت"));
    ASSERT_TRUE(detail->printButton()->isEnabled());

    QTest::mouseClick(detail->printButton(), Qt::LeftButton);
    ui.settle();
    // The receipt opens on top of the detail, which stays open beneath it, hence two overlays.
    ASSERT_EQ(ui.openOverlays(), 2);
    auto *receipt = ui.window()->findChild<PaymentReceiptPanel *>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_TRUE(receipt->shownTexts().contains(QStringLiteral("ثبت موقت پرداخت")));
    EXPECT_TRUE(receipt->shownTexts().contains(QStringLiteral("شناسهٔ اقدام: act-1")));
    ASSERT_TRUE(receipt->printButton()->isEnabled());
    QTest::mouseClick(receipt->printButton(), Qt::LeftButton);
    // The print job runs on after the click returns, so the test waits for the browser call before
    // it looks at the toasts.
    ui.waitUntil([this] { return browsersOpened == 1; });
    ui.settle();
    EXPECT_TRUE(ui.toasts->errors.empty());
    bool announced = false;
    for (const DeskToastData &toast : ui.toastCards.state())
        announced = announced || toast.title == QStringLiteral("ثبت موقت پرداخت آمادهٔ چاپ شد");
    EXPECT_TRUE(announced);
}

// A tracking code is shown as it stands: Latin digits, isolated in its own order, on the detail
// and on the receipt alike.
TEST_F(PaymentsScreenTest, TheTrackingCodeReadsAsItStands)
{
    addPayment(QStringLiteral("40fc9950"), "patient-1", 120'000, screenAt("2026-03-01T06:00:00Z"));
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    ASSERT_EQ(rowIds(screen->table()), QStringList{QStringLiteral("40fc9950")});
    clickRow(screen->table(), 0);
    auto *detail = ui.window()->findChild<PaymentDetailPanel *>();
    ASSERT_NE(detail, nullptr);
    ui.waitUntil([detail] { return detail->printButton() != nullptr; });
    // The code comes from addPayment, RC- and the id. The two escapes are the Unicode
    // left-to-right isolate and its closing mark; they are part of the expected text, so a line
    // that looks the same but lacks them fails.
    const QString line = QStringLiteral("کد پیگیری: \u2066RC-40fc9950\u2069");
    EXPECT_TRUE(detail->shownTexts().contains(line))
        << detail->shownTexts().join(u'|').toStdString();
    ASSERT_TRUE(detail->printButton()->isEnabled());
    QTest::mouseClick(detail->printButton(), Qt::LeftButton);
    ui.settle();
    auto *receipt = ui.window()->findChild<PaymentReceiptPanel *>();
    ASSERT_NE(receipt, nullptr);
    EXPECT_TRUE(receipt->shownTexts().contains(line))
        << receipt->shownTexts().join(u'|').toStdString();
}

// The receipt on screen shows the clinic's whole name, as the printed page does: a long name
// wraps inside its label at 1280x1024 and no line of it runs past the label's edge.
TEST_F(PaymentsScreenTest, TheReceiptShowsTheClinicsWholeName)
{
    const QString name = QStringLiteral("کلینیک توان\u200Cبخشی کودک و خانوادهٔ آوا");
    await(database->write([name](sql::Connection &c) {
        // No WHERE clause is needed: the name goes to every connection row, conn-1 of the
        // constructor among them. It has to be written before the page opens and reads it.
        c.execute("UPDATE clinic_connections SET clinic_name = ?", name);
    }));
    addPayment(QStringLiteral("p1"), "patient-1", 1'250'000, screenAt("2026-03-01T06:00:00Z"));
    PaymentsScreen *screen = open(QStringLiteral("/payments"), QSize(1280, 1024));
    clickRow(screen->table(), 0);
    auto *detail = ui.window()->findChild<PaymentDetailPanel *>();
    ASSERT_NE(detail, nullptr);
    ui.waitUntil([detail] { return detail->printButton() && detail->printButton()->isEnabled(); });
    QTest::mouseClick(detail->printButton(), Qt::LeftButton);
    ui.settle();
    auto *receipt = ui.window()->findChild<PaymentReceiptPanel *>();
    ASSERT_NE(receipt, nullptr);
    // The receipt can be on screen before the clinic's name has been read, so its label is looked
    // for only once the name is among the shown texts.
    ui.waitUntil([receipt, &name] { return receipt->shownTexts().contains(name); });
    ui.settle();
    QLabel *label = nullptr;
    for (QLabel *candidate : receipt->findChildren<QLabel *>()) {
        if (candidate->text() == name)
            label = candidate;
    }
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    const QRect room = label->contentsRect();
    // Laid out as the label lays it out, wrapped at its width: the ink of every line (a letter's
    // tail may reach past its advance) within the label, and all of the lines within its height.
    QTextLayout layout(name, label->font());
    QTextOption option(label->alignment());
    // The label's own setting is followed on purpose. If it did not wrap, the whole name would be
    // laid out as a single line and the width checks below would catch it.
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no extent until its width is set, so this comes before its height or text
        // range is read.
        line.setLineWidth(room.width());
        height += line.height();
        // The space at which a line breaks belongs to that line's text; trimming it keeps it from
        // counting against the width.
        const QString part = name.mid(line.textStart(), line.textLength()).trimmed();
        EXPECT_LE(label->fontMetrics().tightBoundingRect(part).width(), room.width())
            << part.toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(part), room.width()) << part.toStdString();
    }
    layout.endLayout();
    // The sum of line heights is fractional and the label's height is in whole pixels, so one
    // pixel is allowed for rounding.
    EXPECT_LE(height, room.height() + 1) << name.toStdString();
}

TEST_F(PaymentsScreenTest, APaymentNeedingReviewCannotBePrinted)
{
    queueCounterPayment("act-2", "rejected");
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    screen->table()->view()->setFocus();
    // The keyboard's way to the detail: Down makes the only row current and Return opens it, with
    // no click involved.
    pressKey(screen->table()->view(), Qt::Key_Down);
    pressKey(screen->table()->view(), Qt::Key_Return);
    ui.settle();
    auto *detail = ui.window()->findChild<PaymentDetailPanel *>();
    ASSERT_NE(detail, nullptr);
    ui.waitUntil([detail] { return detail->printButton() != nullptr; });
    EXPECT_EQ(detail->printButton()->text(), QStringLiteral("چاپ موقت"));
    // The button is there but disabled: a refused payment keeps the provisional caption, yet no
    // receipt can be made from it.
    EXPECT_FALSE(detail->printButton()->isEnabled());
    // Refused by the server, it reads so, with what to do.
    EXPECT_TRUE(detail->shownTexts().contains(QStringLiteral("ردشده")));
    EXPECT_TRUE(detail->shownTexts().contains(QString::fromUtf8(payments_texts::kDetailRefused)));
}

TEST_F(PaymentsScreenTest, TodaysTabTotalsTheDayByMethod)
{
    addPayment(QStringLiteral("yesterday"), "patient-1", 900'000, screenAt("2026-02-28T08:00:00Z"));
    addPayment(QStringLiteral("cash"), "patient-1", 120'000, screenAt("2026-03-01T06:00:00Z"));
    addPayment(QStringLiteral("review"),
               "patient-2",
               70'000,
               screenAt("2026-03-01T07:00:00Z"),
               "conflict");
    queueCounterPayment("act-1");
    PaymentsScreen *screen = open(QStringLiteral("/payments"));
    // Tab 1 is today's. A tab has no widget of its own, so the click goes to the middle of its
    // rectangle on the tab bar.
    const QRect todayTab = screen->tabs()->tabRect(1);
    QTest::mouseClick(screen->tabs(), Qt::LeftButton, {}, todayTab.center());
    ui.settle();
    PaymentsTodayView *today = screen->todayView();
    // The table is null until the day's payments have arrived.
    ui.waitUntil([today] { return today->table() != nullptr; });
    QStringList ids = rowIds(today->table());
    EXPECT_EQ(
        ids,
        (QStringList{QStringLiteral("act-1"), QStringLiteral("review"), QStringLiteral("cash")}));
    ASSERT_NE(today->totalBadge(), nullptr);
    // 450,000 queued and 120,000 in cash make 570,000. The 70,000 in conflict is listed above but
    // left out of the total and of the cards below, and the 900,000 of the day before appears
    // nowhere.
    EXPECT_EQ(today->totalBadge()->text(), QStringLiteral("۵۷۰٬۰۰۰ تومان"));
    EXPECT_EQ(
        today->methodCards(),
        (QStringList{QStringLiteral("کارت\u200Cخوان|۴۵۰٬۰۰۰"), QStringLiteral("نقد|۱۲۰٬۰۰۰")}));
}

}  // namespace
}  // namespace navira
