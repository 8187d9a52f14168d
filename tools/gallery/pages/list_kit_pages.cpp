// Gallery pages of the list kit: the model/view table with ten thousand rows, and the painted
// grid of placed items that the day grid follows.

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_painted_grid.h"
#include "core/widgets/desk_table.h"
#include "gallery_list_columns.h"
#include "gallery_page.h"
#include "gallery_samples.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <iterator>

namespace navira::gallery {
namespace {

// Each row is computed from its index alone, with no random source, so every run draws the same
// table. The count must not be negative, because it is cast to an unsigned size for reserve.
std::vector<SamplePatient> thousandsOfPatients(int count)
{
    static const char *const given[]
        = {"مریم", "علی", "سارا", "حسین", "زهرا", "رضا", "نرگس", "امیر"};
    static const char *const family[]
        = {"احمدی", "رضایی", "کریمی", "محمدی", "موسوی", "حسینی", "صالحی", "فراهانی", "جعفری"};
    static const char *const therapists[]
        = {"دکتر نرگس صالحی", "دکتر کاوه مرادی", "دکتر لیلا فراهانی"};
    static const char *const states[]
        = {"clean", "clean", "clean", "pending", "clean", "conflicted"};
    std::vector<SamplePatient> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // The family name moves on only after all eight given names were used, so 8 * 9 = 72 full
        // names pass before one repeats. The phone suffix lies between 1000000 and 9999999 and so
        // keeps seven digits: row 2 gives 1000000 + 15838, hence 09121015838. Balances run from 0
        // to 49 * 50000 = 2450000; row 1 gets 37 * 50000 = 1850000.
        out.push_back({QStringLiteral("P-%1").arg(10231 + i),
                       QString::fromUtf8(given[i % 8]) + QLatin1Char(' ')
                           + QString::fromUtf8(family[(i / 8) % 9]),
                       QStringLiteral("0912%1").arg(1000000 + (i * 7919) % 9000000),
                       QString::fromUtf8(therapists[i % 3]),
                       QString::fromUtf8(states[i % 6]),
                       qint64((i * 37) % 50) * 50000});
    }
    return out;
}

// Delivers the key straight to the widget, whichever one has the focus. sendEvent returns after
// the event was handled, so the event can live on the stack. No release follows the press.
void pressKey(QWidget *target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

}  // namespace

NAVIRA_GALLERY_PAGE(list_table_thousands,
                    "جدول فهرست: ۱۰٬۰۰۰ مراجع در مدل و نما، ردیف جاری با "
                    "صفحه‌کلید",
                    1000,
                    520)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    const std::vector<SamplePatient> patients = thousandsOfPatients(10000);
    column->addWidget(
        new DeskPageHeader(QStringLiteral("مراجعان"),
                           QStringLiteral("همه پرونده‌های این شعبه"),
                           int(patients.size())));
    // The row callback does nothing: the page shows the list and opens no patient.
    auto *table
        = new DeskTable<SamplePatient>(samplePatientColumns(), [](const SamplePatient &) {});
    table->setRows(patients);
    column->addWidget(table, 1);
    // Moved down the list by keyboard, laid out at the page's size: the current row shows while
    // the table has the focus.
    ctx.showsKeyboardFocus = true;
    // The window is shown and made active first, since a widget gets the keyboard focus only in an
    // active window, and a page-down step depends on the height the view was given.
    ctx.window->show();
    QApplication::setActiveWindow(ctx.window);
    ctx.advanceMs(0);
    table->view()->setFocus(Qt::TabFocusReason);
    for (int key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Down})
        pressKey(table->view(), key);
}

NAVIRA_GALLERY_PAGE(
    painted_grid,
    "نمای ترسیمی: نوبت‌های صبح در ستون درمانگران، با "
    "تمرکز "
    "صفحه‌کلید",
    900,
    460)
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    const char *const therapists[] = {"دکتر نرگس صالحی", "دکتر کاوه مرادی", "دکتر لیلا فراهانی"};
    constexpr int kColumn = 200;
    constexpr int kGap = 12;
    constexpr int kHour = 96;
    auto *heads = new QHBoxLayout;
    heads->setSpacing(kGap);
    // The headings take the same width and gap as the grid's columns, so that each lines up with
    // its therapist. The stretch after them takes the spare width.
    for (const char *name : therapists) {
        auto *label = new QLabel(QString::fromUtf8(name));
        label->setFixedWidth(kColumn);
        deskStyleLabel(label, deskStyleAt(theme.labelMedium, 12, 600), &DeskColors::deskTextMuted);
        heads->addWidget(label);
    }
    heads->addStretch(1);
    column->addLayout(heads);

    // Maps a column and minutes after nine to pixels. The product comes before the division
    // because 45 / 60 alone would be 0 in integers. For example, at(1, 105, 45) gives x = 212, y =
    // 168, width 200 and height 72 - 4 = 68; the 4 pixels part items that follow each other
    // directly.
    const auto at = [](int therapist, int minutesFrom9, int minutes) {
        return QRect(therapist * (kColumn + kGap),
                     minutesFrom9 * kHour / 60,
                     kColumn,
                     minutes * kHour / 60 - 4);
    };
    const auto hours = [](const char *from, const char *to) {
        return PersianNumerals::toPersian(QString::fromLatin1(from)) + QStringLiteral(" تا ")
               + PersianNumerals::toPersian(QString::fromLatin1(to));
    };
    // The theme's tones, not colours taken now: the items follow a live switch.
    const DeskTone booked = &DeskColors::deskAccent;
    const DeskTone arrived = &DeskColors::deskSuccess;
    const DeskTone waiting = &DeskColors::deskCaution;
    const auto item = [](QRect rect, const char *title, QString subtitle, DeskTone tone) {
        return DeskGridItem{rect, QString::fromUtf8(title), std::move(subtitle), {}, {}, tone};
    };
    // The hours in each subtitle are written by hand and must agree with the minutes given to
    // at(): 120 and 90 mean 11:00 to 12:30. The first argument is the index of the therapist in
    // the headings above.
    std::vector<DeskGridItem> items = {
        item(at(0, 0, 45), "مریم احمدی", hours("09:00", "09:45"), arrived),
        item(at(0, 60, 45), "علی رضایی", hours("10:00", "10:45"), booked),
        item(at(0, 120, 90), "سارا کریمی", hours("11:00", "12:30"), booked),
        item(at(1, 30, 60), "حسین محمدی", hours("09:30", "10:30"), waiting),
        item(at(1, 105, 45), "زهرا موسوی", hours("10:45", "11:30"), booked),
        item(at(2, 0, 30), "رضا حسینی", hours("09:00", "09:30"), arrived),
        item(at(2, 45, 60), "نرگس جعفری", hours("09:45", "10:45"), booked),
        item(at(2, 150, 45), "امیر فراهانی", hours("11:30", "12:15"), waiting),
    };
    auto *grid = new DeskPaintedGrid;
    // The content is 3 * 200 + 2 * 12 = 624 wide and 4 * 96 = 384 high, which covers 09:00 to
    // 13:00. An item placed beyond that would need a larger size here.
    grid->setItems(std::move(items), QSize(3 * kColumn + 2 * kGap, 4 * kHour));
    column->addWidget(grid, 1);
    ctx.showsKeyboardFocus = true;
    ctx.window->show();
    QApplication::setActiveWindow(ctx.window);
    ctx.advanceMs(0);
    // The focus comes before the keys, with the reason a Tab press would give, so the page shows
    // the grid as a keyboard user meets it.
    grid->setFocus(Qt::TabFocusReason);
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Left})
        pressKey(grid, key);
}

}  // namespace navira::gallery
