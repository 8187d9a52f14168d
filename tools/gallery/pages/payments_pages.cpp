// Gallery pages of payments: the page's two tabs with filters, its three empty states, today's
// view, the detail panel for a pending, a synced and a reviewed payment, the receipt panel, the
// money field, and the two printouts as a browser lays them out.

#include "core/l10n/money_format.h"
#include "features/payments/domain/payment_printouts.h"
#include "features/payments/presentation/payment_panels.h"
#include "features/payments/presentation/payments_screen.h"
#include "gallery_page.h"
#include "gallery_printout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Dereferences the parse result unchecked, so the argument must be a valid ISO time. The pages
// pass UTC times.
Instant paymentsGalleryAt(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Makes a payment in one of two shapes, chosen by sync. "queued" gives one that has only a client
// action id and no reference; other values give one with a reference, and its save state follows
// from sync. Patient and receiver are decoded as UTF-8 because they hold Persian text; the other
// strings must be plain ASCII.
PaymentListItem paymentsGalleryItem(const char *id,
                                    const char *patient,
                                    qint64 amount,
                                    const char *method,
                                    const char *received,
                                    const char *sync,
                                    const char *receiver = "سارا کریمی")
{
    PaymentListItem item;
    item.id = QString::fromLatin1(id);
    item.patientName = QString::fromUtf8(patient);
    item.amount = amount;
    item.method = QString::fromLatin1(method);
    item.receivedAt = paymentsGalleryAt(received);
    // A null receiver becomes an absent name. Passing null to fromUtf8 would instead give a
    // present but empty string.
    item.receivedByName
        = receiver ? std::optional<QString>(QString::fromUtf8(receiver)) : std::nullopt;
    item.appointmentId = QStringLiteral("apt-") + item.id;
    // The client action id takes the place of the id, so payment 0002 is known by
    // 0190a0b1-7c1e-7000-8000-0002. The appointment id was built before this and stays apt-0002.
    if (QLatin1String(sync) == QLatin1String("queued")) {
        item.clientActionId = QStringLiteral("0190a0b1-7c1e-7000-8000-") + item.id;
        item.id = *item.clientActionId;
        item.saveState
            = derivePaymentSaveState(QStringLiteral("pending"), QStringLiteral("queued"));
    } else {
        // Takes the last four characters of the id: 0001 becomes RC-1404-0001. The reference must
        // be set before the save state, which is derived from it.
        item.reference = QStringLiteral("RC-1404-") + QString::fromLatin1(id).right(4);
        item.referenceCode = item.reference;
        item.saveState
            = derivePaymentSaveState(QString::fromLatin1(sync), std::nullopt, item.reference);
    }
    return item;
}

// Returns 36 payments, six written out and thirty generated, built anew on each call so a page may
// change its copy. Pages pick by position: 0 is synced, 1 queued, 2 in conflict, 4 paid from the
// wallet. Insert new ones after the sixth, or those pages show another case.
std::vector<PaymentListItem> paymentsGalleryItems()
{
    std::vector<PaymentListItem> items{
        paymentsGalleryItem(
            "0001", "مریم احمدی", 1'250'000, "CARD_TERMINAL", "2026-12-22T05:40:00Z", "clean"),
        paymentsGalleryItem("0002", "علی رضایی", 450'000, "CASH", "2026-12-22T06:15:00Z", "queued"),
        paymentsGalleryItem("0003",
                            "نرگس صالحی",
                            800'000,
                            "TRANSFER",
                            "2026-12-22T07:05:00Z",
                            "conflict",
                            "مهدی فراهانی"),
        paymentsGalleryItem(
            "0004", "کاوه شریفی", 600'000, "CASH", "2026-12-21T12:30:00Z", "clean", nullptr),
        paymentsGalleryItem(
            "0005", "پریسا یزدانی", 300'000, "WALLET", "2026-12-21T09:00:00Z", "clean"),
        paymentsGalleryItem(
            "0006", "بهرام نادری", 2'400'000, "CARD_TERMINAL", "2026-12-20T10:10:00Z", "clean"),
    };
    // Payment 4 is covered by credit in full, 300,000 of 300,000; payment 0 only in part, 250,000
    // of 1,250,000.
    items[4].creditAmount = 300'000;
    items[0].creditAmount = 250'000;
    items[0].cardLastFour = QStringLiteral("4821");
    items[0].note = QStringLiteral("جلسهٔ دوم گفتاردرمانی");
    // A credit deposit belongs to no appointment, so the id that paymentsGalleryItem filled in is
    // removed.
    items[3].kind = QStringLiteral("CREDIT_DEPOSIT");
    items[3].appointmentId.reset();
    // Amounts rise from 350,000 to 640,000 and the methods alternate, starting with CARD_TERMINAL
    // at i = 0.
    for (int i = 0; i < 30; ++i) {
        // Kept in a named variable because constData() points into it and must stay valid during
        // the call below.
        const QByteArray id = QByteArray::number(1000 + i);
        PaymentListItem more = paymentsGalleryItem(id.constData(),
                                                   "زهرا موسوی",
                                                   350'000 + i * 10'000,
                                                   i % 2 ? "CASH" : "CARD_TERMINAL",
                                                   "2026-12-19T08:00:00Z",
                                                   "clean");
        // Each payment is 40 minutes earlier than the one before; the last, i = 29, lands 19 hours
        // and 20 minutes back, at 12:40 UTC on 18 December.
        more.receivedAt = more.receivedAt + std::chrono::minutes(-40 * i);
        items.push_back(more);
    }
    return items;
}

// The container the pages' widgets were made with, alive as long as the page's window.
class PaymentsGalleryContainer : public QObject
{
public:
    // Holds no overrides: the pages render views they have filled themselves.
    state::ProviderContainer container;
};

PaymentClinicContext paymentsGalleryClinic()
{
    return {QStringLiteral("کلینیک توان\u200Cبخشی کودک و خانوادهٔ آوا"),
            QStringLiteral("شعبهٔ ونک"),
            QStringLiteral("IRT")};
}

// The filter's search text also goes to the constructor, so the page must set its filters on the
// view before calling this. The screen is returned because the today pages still have to render
// its second tab.
PaymentsScreen *paymentsGalleryScreen(GalleryContext &ctx, const PaymentsView &view)
{
    auto *holder = new PaymentsGalleryContainer;
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new PaymentsScreen(holder->container, view.tab.filter.search, ctx.window);
    column->addWidget(screen);
    screen->render(view);
    ctx.advanceMs(300);
    return screen;
}

// total is independent of the number of items, so a page can state a count larger than the rows it
// holds, as the truncated ones do.
PaymentsView paymentsGalleryView(std::vector<PaymentListItem> items, qint64 total, bool truncated)
{
    PaymentsView view;
    PaymentMirrorPage page;
    page.items = std::move(items);
    page.totalCount = total;
    page.truncated = truncated;
    view.list = state::AsyncValue<PaymentMirrorPage>::data(page);
    view.clinic = paymentsGalleryClinic();
    return view;
}

// Shows one payment in either the receipt or the detail panel. Both are made with the payment's id
// and then rendered with the view that holds the same payment, so the two cannot differ.
void paymentsGalleryPanel(GalleryContext &ctx, PaymentListItem item, bool receipt)
{
    auto *holder = new PaymentsGalleryContainer;
    holder->setParent(ctx.window);
    PaymentPanelView view;
    // item is moved from here, so the id is read back from view.payment below and not from item.
    view.payment = state::AsyncValue<std::optional<PaymentListItem>>::data(std::move(item));
    view.clinic = paymentsGalleryClinic();
    view.now = paymentsGalleryAt("2026-12-22T07:30:00Z");
    DeskSlideoverOptions options;
    if (receipt) {
        auto *panel = new PaymentReceiptPanel(holder->container, view.payment.value()->value().id);
        // Rendering comes before the footer is fetched, and the footer must be in the options
        // before openPanel takes them.
        panel->render(view);
        options.width = 672;
        options.footer = panel->footer();
        panel->openPanel(ctx.window, QStringLiteral("رسید پرداخت"), options);
    } else {
        auto *panel = new PaymentDetailPanel(holder->container, view.payment.value()->value().id);
        panel->render(view);
        panel->openPanel(ctx.window, QStringLiteral("پرداخت"), options);
    }
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(payments_all, "پرداخت\u200Cها: همه با فیلتر وضعیت و مرتب\u200Cسازی", 1280, 900)
{
    // 36 is the true length of the list, so nothing is cut off. Of these, 17 have the method
    // CARD_TERMINAL; by amount the largest are 2,400,000, 1,250,000 and 630,000.
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 36, false);
    view.tab.sort = PaymentSort::amountDesc;
    view.tab.filter.method = QStringLiteral("CARD_TERMINAL");
    paymentsGalleryScreen(ctx, view);
}

NAVIRA_GALLERY_PAGE(payments_all_truncated,
                    "پرداخت\u200Cها: فهرست بریده\u200Cشده با جست\u200Cوجو",
                    1280,
                    900)
{
    // States 12,408 payments while only 36 are held, with truncated set. The search name occurs in
    // one of them, payment 0001.
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 12'408, true);
    view.tab.filter.search = QStringLiteral("احمدی");
    paymentsGalleryScreen(ctx, view);
}

NAVIRA_GALLERY_PAGE(payments_preview,
                    "پرداخت\u200Cها: نخستین ردیف\u200Cها پیش از خواندن همهٔ فهرست",
                    1280,
                    900)
{
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 0, false);
    // A copy is taken because view.list is replaced below. The page is then wrapped as loading
    // that already has a value, with preview set and the total left at 0.
    PaymentMirrorPage preview = *view.list.value();
    preview.preview = true;
    view.list = state::AsyncValue<PaymentMirrorPage>::loading(preview);
    paymentsGalleryScreen(ctx, view);
}

NAVIRA_GALLERY_PAGE(payments_empty, "پرداخت\u200Cها: هنوز پرداختی نیست", 1280, 640)
{
    paymentsGalleryScreen(ctx, paymentsGalleryView({}, 0, false));
}

NAVIRA_GALLERY_PAGE(payments_no_results, "پرداخت\u200Cها: فیلتری که چیزی نیافت", 1280, 640)
{
    // The list is not empty, but no patient in it has the name searched for, which sets this case
    // apart from payments_empty.
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 36, false);
    view.tab.filter.search = QStringLiteral("بیژن");
    view.tab.filter.saveKind = PaymentSaveKind::synced;
    paymentsGalleryScreen(ctx, view);
}

NAVIRA_GALLERY_PAGE(payments_empty_truncated, "پرداخت\u200Cها: بخش خوانده\u200Cشده خالی", 1280, 700)
{
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 12'408, true);
    // The range is one whole day at UTC+03:30, 21 March 2021 from 00:00:00 to 23:59:59. All
    // payments are from December 2026, so none falls in it, and truncated says that the list goes
    // on beyond the rows read.
    view.tab.filter.from = paymentsGalleryAt("2021-03-20T20:30:00Z");
    view.tab.filter.to = paymentsGalleryAt("2021-03-21T20:29:59Z");
    paymentsGalleryScreen(ctx, view);
}

NAVIRA_GALLERY_PAGE(payments_today, "پرداخت\u200Cهای امروز با جمع روش\u200Cها", 1280, 900)
{
    PaymentsView view = paymentsGalleryView(paymentsGalleryItems(), 36, false);
    // The tab is chosen before the screen renders; its content is filled separately afterwards
    // through todayView().
    view.tabIndex = 1;
    PaymentsScreen *screen = paymentsGalleryScreen(ctx, view);
    PaymentsTodayData today;
    std::vector<PaymentListItem> items = paymentsGalleryItems();
    // The first three are the payments of 22 December, by card, cash and transfer. The wallet
    // payment added below makes four methods with a sum of 2,800,000.
    items.resize(3);
    PaymentListItem credit = paymentsGalleryItems()[4];
    // This payment is from 21 December, so it is moved to the shown day, half an hour before
    // today.now.
    credit.receivedAt = paymentsGalleryAt("2026-12-22T08:00:00Z");
    items.push_back(credit);
    today.today = PaymentsToday::data(items);
    today.clinic = paymentsGalleryClinic();
    today.now = paymentsGalleryAt("2026-12-22T08:30:00Z");
    screen->todayView()->render(today);
    ctx.advanceMs(300);
}

NAVIRA_GALLERY_PAGE(payments_today_empty, "پرداخت\u200Cهای امروز: روز خالی", 1280, 640)
{
    PaymentsView view = paymentsGalleryView({}, 0, false);
    view.tabIndex = 1;
    PaymentsScreen *screen = paymentsGalleryScreen(ctx, view);
    PaymentsTodayData today;
    // Loaded data with no payments, which is a finished empty day and not a list still loading.
    today.today = PaymentsToday::data({});
    today.clinic = paymentsGalleryClinic();
    today.now = paymentsGalleryAt("2026-12-22T08:30:00Z");
    screen->todayView()->render(today);
    ctx.advanceMs(300);
}

NAVIRA_GALLERY_PAGE(payment_detail_pending, "جزئیات پرداخت: در انتظار ارسال", 1100, 1000)
{
    // Payment 1 is the queued one, so the panel is made with its client action id.
    paymentsGalleryPanel(ctx, paymentsGalleryItems()[1], false);
}

NAVIRA_GALLERY_PAGE(payment_detail_synced, "جزئیات پرداخت: همگام با اعتبار و گواهی", 1100, 1000)
{
    paymentsGalleryPanel(ctx, paymentsGalleryItems()[0], false);
}

NAVIRA_GALLERY_PAGE(payment_detail_review, "جزئیات پرداخت: نیاز به بررسی", 1100, 1000)
{
    paymentsGalleryPanel(ctx, paymentsGalleryItems()[2], false);
}

NAVIRA_GALLERY_PAGE(payment_receipt_panel, "رسید پرداخت روی صفحه", 1200, 1100)
{
    paymentsGalleryPanel(ctx, paymentsGalleryItems()[0], true);
}

NAVIRA_GALLERY_PAGE(payment_receipt_provisional, "ثبت موقت پرداخت روی صفحه", 1200, 1000)
{
    // The same receipt panel as above, but for the queued payment, which has no reference yet.
    paymentsGalleryPanel(ctx, paymentsGalleryItems()[1], true);
}

NAVIRA_GALLERY_PAGE(payment_receipt_printout, "رسید پرداخت چاپی", 820, 1000)
{
    // The size repeats the page's own 820 by 1000; change both together.
    showPrintout(ctx,
                 buildPaymentReceiptHtml(paymentsGalleryItems()[0],
                                         paymentsGalleryClinic().clinicName,
                                         QStringLiteral("IRT"),
                                         paymentsGalleryAt("2026-12-22T08:30:00Z")),
                 QSize(820, 1000));
}

NAVIRA_GALLERY_PAGE(payment_reconciliation_printout, "گزارش تطبیق پرداخت چاپی", 820, 1000)
{
    std::vector<PaymentListItem> items = paymentsGalleryItems();
    // Leaves the six written payments and two generated ones, while the report is told of 12,408
    // and that its list is truncated.
    items.resize(8);
    showPrintout(ctx,
                 buildPaymentReconciliationHtml(items,
                                                paymentsGalleryClinic().clinicName,
                                                12'408,
                                                true,
                                                QStringLiteral("IRT"),
                                                paymentsGalleryAt("2026-12-22T08:30:00Z")),
                 QSize(820, 1000));
}

}  // namespace navira::gallery
