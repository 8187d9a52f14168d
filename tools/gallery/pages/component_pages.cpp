// Gallery pages of the shared components: toasts, confirmation, dialogs, side panels, tables,
// states, skeletons, cards, badges, the date picker and phone texts.

#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/persian_date_time.h"
#include "core/time/server_time.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_table.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/phone_text.h"
#include "gallery_list_columns.h"
#include "gallery_page.h"
#include "gallery_samples.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Buttons made here have no click handler connected, so pressing one on a page does nothing by
// itself. Leaving out the kind gives an outlined button.
QPushButton *galleryButton(const QString &text, DeskButtonKind kind = DeskButtonKind::outlined)
{
    return deskButton(text, kind);
}

// The tone is a pointer to a DeskColors getter, not a finished colour, which leaves the colour to
// be looked up from the theme by the styling helper.
QLabel *galleryText(const QString &text, const DeskTextStyle &style, DeskTone tone)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    deskStyleLabel(label, style, tone);
    return label;
}

// Returns a table with its columns but no rows; the caller must call setRows. The callback passed
// to it is empty, since a gallery page has nowhere to go.
DeskTable<SamplePatient> *patientTable()
{
    return new DeskTable<SamplePatient>(samplePatientColumns(), [](const SamplePatient &) {});
}

// A plain page behind overlays: header and a table.
void pageBehind(GalleryContext &ctx, const QString &title)
{
    // This installs the window's layout, and a QWidget can hold just one. A page that calls
    // pageBehind must therefore not set another on ctx.window; it puts its content in overlays
    // instead.
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    // The count 5 is written by hand and does not follow the sample list. 20 March 2025 is 30
    // Esfand 1403, the same day that the fixed texts on other pages spell out.
    column->addWidget(new DeskPageHeader(
        title,
        QStringLiteral("امروز ") + PersianDateTime::jalaliDate(QDate(2025, 3, 20)),
        5,
        {galleryButton(QStringLiteral("نوبت جدید"), DeskButtonKind::filled)}));
    auto *table = patientTable();
    table->setRows({std::begin(kSamplePatients), std::end(kSamplePatients)});
    column->addWidget(table);
    column->addStretch(1);
}

}  // namespace

namespace {

// The window as the desk's root holds it: a page under the toast host. The page's column and
// the controller the toasts are shown through.
std::pair<DeskToastController *, QVBoxLayout *> toastStage(GalleryContext &ctx)
{
    // Parented to the window, the controller stays alive after the page function has returned,
    // while its toasts are still on screen.
    auto *controller = new DeskToastController(ctx.window);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(ctx.window);
    // Zero margins let the toast host fill the whole window; the usual page margins go on the
    // inner layout instead, so they don't push the toasts inwards.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DeskToastHost(inner, controller));
    auto *page = new QVBoxLayout(inner);
    page->setContentsMargins(24, 20, 24, 20);
    return {controller, page};
}

// A countdown toast that offers to undo a change or send it at once.
void showUndoToast(DeskToastController &controller, const QString &title)
{
    DeskToastOptions undo;
    undo.title = title;
    // These 30000 ms must agree with the 30 seconds named in the message below, which is fixed
    // text and is not built from the duration.
    undo.duration = std::chrono::milliseconds(30000);
    // Each action has a label but an empty handler, so the toast shows both choices without
    // undoing or sending anything.
    undo.actions = {{undo_texts::kUndoAction, {}}, {undo_texts::kSendNowAction, {}}};
    controller.show(
        QStringLiteral("تا ۳۰ ثانیه می\u200Cتوانید برگردانید."), DeskToastVariant::warning, undo);
}

}  // namespace

NAVIRA_GALLERY_PAGE(toasts, "اعلان‌ها: چهار نوع در یک پشته", 980, 560)
{
    auto [controller, page] = toastStage(ctx);
    // The stretch comes before the label, which pushes the text to the bottom of the page.
    page->addStretch(1);
    page->addWidget(galleryText(QStringLiteral("محتوای صفحه زیر اعلان‌ها"),
                                AppTheme::current().bodyMedium,
                                &DeskColors::deskTextMuted),
                    0,
                    Qt::AlignLeft);

    DeskToastOptions saved;
    saved.title = QStringLiteral("نوبت ثبت شد");
    saved.selectableMessage = true;
    // The four toasts are shown one after another in a fixed order: success, info, warning, error.
    // Each uses a different variant, and the warning comes from showUndoToast.
    controller->show(
        QStringLiteral("مریم احمدی، ۳۰ اسفند ۱۴۰۳، ساعت ۱۰:۳۰"), DeskToastVariant::success, saved);
    // No options are passed here, so this toast shows the defaults: no title, action or request id
    // is set for it.
    controller->show(QStringLiteral("همگام‌سازی با سرور انجام شد."),
                     DeskToastVariant::info);
    showUndoToast(*controller, QStringLiteral("لغو نوبت"));
    DeskToastOptions failed;
    failed.title = QStringLiteral("ذخیره نشد");
    failed.requestId = QStringLiteral("req-01J9Z4K7QW3M8X2V5N6B");
    controller->show(QStringLiteral("ارتباط با سرور برقرار نشد. دوباره تلاش کنید."),
                     DeskToastVariant::error,
                     failed);
}

NAVIRA_GALLERY_PAGE(toast_over_panel, "اعلان بازگرداندن روی پنل باز", 1100, 620)
{
    auto [controller, page] = toastStage(ctx);
    page->addWidget(galleryText(QStringLiteral("نوبت‌های امروز"),
                                AppTheme::current().titleMedium,
                                &DeskColors::deskTextStrong));
    page->addStretch(1);
    // The panel is opened first and given 500 ms before the toast is shown. Showing the toast
    // first would picture a different case, a panel sliding in over a toast that is already there.
    pushDeskSlideover(ctx.window,
                      galleryText(QStringLiteral("مریم احمدی، ۳۰ اسفند ۱۴۰۳، ساعت ۱۰:۳۰"),
                                  AppTheme::current().bodyMedium,
                                  &DeskColors::deskTextMuted),
                      QStringLiteral("نوبت"));
    ctx.advanceMs(500);
    showUndoToast(*controller, QStringLiteral("پذیرش مراجع"));
    ctx.advanceMs(500);
}

NAVIRA_GALLERY_PAGE(confirm_primary, "تأیید: لحن اصلی", 900, 520)
{
    pageBehind(ctx, QStringLiteral("نوبت‌های امروز"));
    // Without options the confirmation falls back to its default tone, so a change of that default
    // shows up on this page.
    DeskConfirm::show(ctx.window, QStringLiteral("تکمیل"), QStringLiteral("این نوبت تکمیل شود؟"));
}

NAVIRA_GALLERY_PAGE(confirm_warning, "تأیید: لحن هشدار با جزئیات", 900, 560)
{
    pageBehind(ctx, QStringLiteral("نوبت‌های امروز"));
    DeskConfirmOptions options;
    options.tone = DeskConfirmTone::warning;
    // Details are pairs of label and value. The last value is a Latin identifier among Persian
    // texts, which exercises mixed writing directions in one list.
    options.details = {{QStringLiteral("مراجع"), QStringLiteral("سارا کریمی")},
                       {QStringLiteral("درمانگر فعلی"), QStringLiteral("دکتر نرگس صالحی")},
                       {QStringLiteral("درمانگر جدید"), QStringLiteral("دکتر کاوه مرادی")},
                       {QStringLiteral("شناسه"), QStringLiteral("APT-2025-0320-17")}};
    DeskConfirm::show(
        ctx.window, QStringLiteral("تغییر"), QStringLiteral("درمانگر نوبت تغییر کند؟"), options);
}

NAVIRA_GALLERY_PAGE(confirm_danger, "تأیید: لحن خطر با توضیح و هشدارها", 900, 620)
{
    pageBehind(ctx, QStringLiteral("تنظیمات"));
    DeskConfirmOptions options;
    options.tone = DeskConfirmTone::danger;
    options.description
        = QStringLiteral("اطلاعات محلی و ورود آفلاین پاک می\u200Cشود. ورود بعدی آنلاین است.");
    // toPersian(3) puts the queue count in Persian digits. The first warning below spells the same
    // three out as a word, so the two must be changed together.
    options.details = {{QStringLiteral("کاربر"), QStringLiteral("پذیرش ۱")},
                       {QStringLiteral("کارهای در صف"), PersianNumerals::toPersian(3)}};
    options.warnings = {QStringLiteral("سه تغییر هنوز به سرور ارسال نشده است."),
                        QStringLiteral("پس از خروج، این دستگاه تا ورود دوباره قفل می\u200Cماند.")};
    DeskConfirm::show(ctx.window, QStringLiteral("خروج"), QStringLiteral("خروج از حساب؟"), options);
}

NAVIRA_GALLERY_PAGE(dialog, "پنجره گفت‌وگو", 900, 520)
{
    pageBehind(ctx, QStringLiteral("یادداشت‌های روز"));
    // The card starts with no content widget, only margins; its column is added to the card's own
    // layout further down, once it is filled.
    auto *content = new DeskCard(nullptr, QMargins(20, 18, 20, 18));
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    const AppThemeData &theme = AppTheme::current();
    column->addWidget(galleryText(QStringLiteral("یادداشت جدید"),
                                  deskStyleAt(theme.titleMedium, 15),
                                  &DeskColors::deskTextStrong));
    column->addWidget(
        galleryText(QStringLiteral("برای روز ") + PersianDateTime::jalaliDate(QDate(2025, 3, 20)),
                    theme.bodyMedium,
                    &DeskColors::deskTextMuted));
    auto *edit = new QLineEdit(QStringLiteral("تماس با خانم احمدی برای جلسه بعد"));
    column->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    // A leading stretch takes the spare width and so keeps both buttons together at the end of the
    // row.
    buttons->addStretch(1);
    buttons->addWidget(galleryButton(QStringLiteral("انصراف"), DeskButtonKind::text));
    buttons->addWidget(galleryButton(QStringLiteral("ذخیره"), DeskButtonKind::filled));
    column->addLayout(buttons);
    // QLayout itself has no public addLayout, hence the cast. It is unchecked and relies on
    // DeskCard using a QVBoxLayout; with another layout type the call would be undefined.
    static_cast<QVBoxLayout *>(content->layout())->addLayout(column);
    // Just the width is pinned; the height still follows the content, so another row makes the
    // dialog taller.
    content->setFixedWidth(420);
    showDeskDialog(ctx.window, content);
}

NAVIRA_GALLERY_PAGE(side_panels, "دو پنل کناری روی هم", 1100, 640)
{
    pageBehind(ctx, QStringLiteral("نوبت‌های امروز"));
    const AppThemeData &theme = AppTheme::current();
    auto *appointment = new QWidget;
    auto *a = new QVBoxLayout(appointment);
    // A layout set on a widget starts with the style's own margins. They are cleared so that the
    // content doesn't add them to whatever spacing the panel already has; the footers and the
    // second panel do the same.
    a->setContentsMargins(0, 0, 0, 0);
    a->addWidget(galleryText(
        QStringLiteral("مراجع: مریم احمدی"), theme.bodyMedium, &DeskColors::deskTextBody));
    a->addWidget(galleryText(QStringLiteral("زمان: ")
                                 + PersianDateTime::jalaliDate(QDate(2025, 3, 20))
                                 + QStringLiteral(" ساعت ۱۰:۳۰"),
                             theme.bodyMedium,
                             &DeskColors::deskTextBody));
    auto *footerA = new QWidget;
    auto *fa = new QHBoxLayout(footerA);
    fa->setContentsMargins(0, 0, 0, 0);
    fa->addStretch(1);
    fa->addWidget(galleryButton(QStringLiteral("ثبت نوبت"), DeskButtonKind::filled));
    // Pushing order decides the stacking: the appointment panel goes first, and the patient panel
    // pushed at the end of the page lies over it.
    pushDeskSlideover(ctx.window,
                      appointment,
                      QStringLiteral("نوبت جدید"),
                      {QStringLiteral("دکتر نرگس صالحی"), 672, footerA});

    auto *patient = new QWidget;
    auto *p = new QVBoxLayout(patient);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(10);
    p->addWidget(galleryText(
        QStringLiteral("نام و نام خانوادگی"), theme.labelMedium, &DeskColors::deskTextLabel));
    p->addWidget(new QLineEdit(QStringLiteral("مریم احمدی")));
    p->addWidget(
        galleryText(QStringLiteral("تلفن همراه"), theme.labelMedium, &DeskColors::deskTextLabel));
    // An alignment in addWidget keeps the phone text at its own size rather than stretching it
    // over the column. AlignLeading follows the layout direction, so it means the right edge in a
    // right-to-left layout.
    p->addWidget(
        new PhoneText(QStringLiteral("+989121234567"), theme.bodyMedium), 0, Qt::AlignLeading);
    auto *footerB = new QWidget;
    auto *fb = new QHBoxLayout(footerB);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->addStretch(1);
    fb->addWidget(galleryButton(QStringLiteral("انصراف"), DeskButtonKind::text));
    fb->addWidget(galleryButton(QStringLiteral("ذخیره مراجع"), DeskButtonKind::filled));
    pushDeskSlideover(ctx.window,
                      patient,
                      QStringLiteral("مراجع جدید"),
                      {QStringLiteral("پرونده P-10231"), 576, footerB});
}

NAVIRA_GALLERY_PAGE(table,
                    "جدول با سرصفحه، شمارنده و نشان همگام‌سازی",
                    1000,
                    420)
{
    // pageBehind already builds the header, the count and a filled table, so nothing more is
    // needed. Editing that helper for the overlay pages changes this page as well.
    pageBehind(ctx, QStringLiteral("مراجعان"));
}

NAVIRA_GALLERY_PAGE(table_empty_error, "جدول خالی و خطای فشرده", 900, 460)
{
    // The column is built by hand, with the same margins and spacing as pageBehind, because that
    // helper would fill the table with the sample patients.
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    column->addWidget(new DeskPageHeader(
        QStringLiteral("پرداخت‌ها"), QStringLiteral("بدون مورد برای این روز"), 0));
    auto *table = patientTable();
    // An empty list is set explicitly, so the page shows a table that has received its rows and
    // found none, not one still waiting for them.
    table->setRows({});
    column->addWidget(table);
    auto *card = new DeskCard(new DeskTableErrorState(QStringLiteral("برنامه بارگذاری نشد")));
    column->addWidget(card);
    column->addStretch(1);
}

NAVIRA_GALLERY_PAGE(states, "حالت‌های خالی و خطا", 1100, 480)
{
    auto *row = new QHBoxLayout(ctx.window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    // The first two states come from ready-made factories and get empty handlers, so their buttons
    // do nothing here. The other two are assembled field by field from a Content.
    row->addWidget(new DeskCard(DeskEmptyState::noResults([] {})));
    row->addWidget(new DeskCard(
        DeskErrorState::fetch([] {}, QStringLiteral("نوبت‌ها دریافت نشد"))));
    DeskStateBody::Content waitlist;
    waitlist.title = QStringLiteral("فهرست انتظار خالی است");
    waitlist.message = QStringLiteral(
        "مراجعانی که منتظر نوبت‌اند اینجا دیده "
        "می\u200Cشوند.");
    waitlist.glyph = NvGlyphId::Waitlist;
    waitlist.tone = DeskStateTone::brand;
    // The action carries a label and no handler. The offline state below sets no action at all and
    // uses a caption and a footnote instead, so the two show different parts of the same body.
    waitlist.action = DeskStateAction{QStringLiteral("افزودن به فهرست"), {}};
    row->addWidget(new DeskCard(new DeskEmptyState(waitlist)));
    DeskStateBody::Content offline;
    offline.title = QStringLiteral("اتصال برقرار نیست");
    offline.caption = QStringLiteral("حالت آفلاین");
    offline.glyph = NvGlyphId::Offline;
    offline.tone = DeskStateTone::amber;
    offline.footnote = QStringLiteral("تغییرات در صف می\u200Cمانند");
    row->addWidget(new DeskCard(new DeskEmptyState(offline)));
}

NAVIRA_GALLERY_PAGE(header_badges, "سرصفحه، شمارنده و نشان‌ها", 900, 340)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(18);
    column->addWidget(
        new DeskPageHeader(QStringLiteral("صندوق امروز"),
                           QStringLiteral("شیفت صبح") + l10n_texts::kJoin
                               + PersianDateTime::jalaliDate(QDate(2025, 3, 20)),
                           12,
                           {galleryButton(QStringLiteral("چاپ")),
                            galleryButton(QStringLiteral("بستن شیفت"), DeskButtonKind::filled)}));
    auto *sync = new QHBoxLayout;
    sync->setSpacing(8);
    // States are passed as plain strings, so a misspelt one still compiles; fromLatin1 is enough
    // because all four are ASCII.
    for (const char *state : {"clean", "pending", "conflicted", "deleted"})
        sync->addWidget(new DeskSyncBadge(QString::fromLatin1(state)));
    sync->addStretch(1);
    column->addLayout(sync);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    // Each badge takes its colours from the theme in force, again after a live switch.
    const auto toned = [](const QString &label,
                          DeskTone color,
                          DeskTone background,
                          bool dot,
                          std::optional<NvGlyphId> glyph) {
        // Captures by value because the returned function runs later, when the label reference and
        // the other parameters of toned are gone. Capturing by reference would leave them
        // dangling.
        return [=](const QWidget *context) {
            const DeskColors colors(context);
            // The background may be a null member pointer. It is tested first, because calling
            // through a null one is undefined; null gives a badge with no background colour.
            return DeskBadge::Look{
                label,
                (colors.*color)(),
                background ? std::optional<QColor>((colors.*background)()) : std::nullopt,
                dot,
                glyph,
                std::nullopt};
        };
    };
    badges->addWidget(new DeskBadge(toned(QStringLiteral("حاضر"),
                                          &DeskColors::deskSuccess,
                                          &DeskColors::deskSuccessBg,
                                          false,
                                          NvGlyphId::Arrived)));
    badges->addWidget(new DeskBadge(toned(QStringLiteral("با تأخیر"),
                                          &DeskColors::deskWarn,
                                          &DeskColors::deskWarnBg,
                                          true,
                                          std::nullopt)));
    // This badge takes a finished Look, not a function, so its brand colour stays the same when
    // the theme changes. fromRgba keeps the alpha part of the value, which the plain QColor
    // constructor from a QRgb would drop.
    badges->addWidget(new DeskBadge(DeskBadge::Look{QStringLiteral("بیمه تکمیلی"),
                                                    QColor::fromRgba(DeskPalette::kBrand),
                                                    std::nullopt,
                                                    false,
                                                    std::nullopt,
                                                    std::nullopt}));
    badges->addWidget(new DeskBadge(toned(QStringLiteral("در انتظار"),
                                          &DeskColors::deskCaution,
                                          &DeskColors::deskCautionBg,
                                          false,
                                          NvGlyphId::Pending)));
    badges->addWidget(new DeskCountBadge(27, QStringLiteral("نوبت")));
    badges->addStretch(1);
    column->addLayout(badges);
    // The toggle starts on the Jalali calendar and gets an empty callback, so switching it changes
    // nothing else on the page.
    column->addWidget(
        new CalendarSystemToggle(ScheduleCalendarSystem::jalali, {}), 0, Qt::AlignLeading);
    column->addStretch(1);
}

NAVIRA_GALLERY_PAGE(skeletons_card, "اسکلت‌های بارگذاری و کارت", 1240, 560)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout(ctx.window);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    // The stretch factors 3, 4 and 3 share out the width left after margins and spacing: three
    // tenths, four tenths and three tenths, as far as the minimum sizes allow.
    row->addWidget(new DeskCard(new DeskListSkeleton), 3);
    row->addWidget(new DeskScreenSkeleton, 4);
    auto *info = new QWidget;
    auto *ic = new QVBoxLayout(info);
    ic->setSpacing(8);
    ic->addWidget(
        galleryText(QStringLiteral("مریم احمدی"), theme.titleMedium, &DeskColors::deskTextStrong));
    ic->addWidget(galleryText(QStringLiteral("پرونده P-10231") + l10n_texts::kJoin
                                  + QStringLiteral("آخرین مراجعه ")
                                  + PersianDateTime::jalaliDate(QDate(2025, 3, 12)),
                              theme.bodySmall,
                              &DeskColors::deskTextMuted));
    ic->addWidget(
        new PhoneText(QStringLiteral("+989121234567"), theme.bodyMedium), 0, Qt::AlignLeading);
    ic->addStretch(1);
    auto *cards = new QVBoxLayout;
    cards->addWidget(new DeskCard(info, QMargins(16, 14, 16, 14)));
    auto *subtle = new DeskCard(
        galleryText(
            QStringLiteral("کارت با زمینه آرام"), theme.bodyMedium, &DeskColors::deskTextBody),
        QMargins(16, 14, 16, 14));
    // As with the labels, the card is given a DeskColors getter and not a colour value.
    subtle->setTone(&DeskColors::deskSurfaceSubtle);
    cards->addWidget(subtle);
    // Spare height goes to this stretch, so the two cards keep their natural height at the top and
    // do not grow to match the skeletons beside them.
    cards->addStretch(1);
    row->addLayout(cards, 3);
}

NAVIRA_GALLERY_PAGE(date_picker, "انتخاب تاریخ در اسفند کبیسه", 700, 560)
{
    // 25 Esfand 1403 (a leap Esfand of 30 days) is today; the range ends at Nowruz.
    ServerTime serverTime(std::make_shared<ManualClock>(
        Instant::parseIso(QStringLiteral("2025-03-15T07:00:00Z")).value()));
    // The manual clock stands at 07:00Z, which is 10:30 in Tehran, so the picture is the same
    // whatever day the gallery runs. The zone is set before install, so the picker never meets a
    // time without it.
    serverTime.configureServerTime(QStringLiteral("Asia/Tehran"));
    serverTime.install();
    // The first instant, 28 Esfand, lies inside the range of the other two, 4 to 30 Esfand. All
    // are at 07:00Z, mid-morning in Tehran, so the date is the same in both zones.
    auto *picker
        = makeJalaliDatePicker(Instant::parseIso(QStringLiteral("2025-03-18T07:00:00Z")).value(),
                               Instant::parseIso(QStringLiteral("2025-02-22T07:00:00Z")).value(),
                               Instant::parseIso(QStringLiteral("2025-03-20T07:00:00Z")).value());
    pushDeskDialog(ctx.window, picker);
    // serverTime is a local object, so it must be uninstalled before the function ends and
    // destroys it. The picker is created and pushed before this, while the fixed time is still in
    // force.
    serverTime.uninstall();
}

NAVIRA_GALLERY_PAGE(phone_text, "متن تلفن", 640, 260)
{
    const AppThemeData &theme = AppTheme::current();
    auto *grid = new QGridLayout(ctx.window);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    // Labels are Persian bytes in plain char arrays, so they must be read with fromUtf8; Latin-1
    // would garble them. The numbers cover a mobile in international form, one with a leading zero
    // and a foreign one.
    const struct
    {
        const char *label;
        const char *phone;
    } rows[] = {{"همراه ایران", "+989121234567"},
                {"همراه با صفر", "09351112233"},
                {"شماره خارجی", "+14155550123"},
                {"بدون شماره", ""}};
    // The row index outlives the loop on purpose: after the four samples it is 4, which becomes
    // the row of the clicked example.
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(
            galleryText(
                QString::fromUtf8(row.label), theme.labelMedium, &DeskColors::deskTextLabel),
            r,
            0);
        grid->addWidget(
            new PhoneText(QString::fromUtf8(row.phone), theme.bodyMedium), r, 1, Qt::AlignLeading);
        ++r;
    }
    grid->addWidget(
        galleryText(QStringLiteral("پس از کلیک"), theme.labelMedium, &DeskColors::deskTextLabel),
        r,
        0);
    auto *copied = new PhoneText(QStringLiteral("+989197654321"), theme.bodyMedium);
    // The click is made in code, before the widget is laid out, so the page shows the state after
    // a click without any input from the viewer.
    copied->click();
    grid->addWidget(copied, r, 1, Qt::AlignLeading);
    // Column 2 holds nothing and takes all spare width, so labels and numbers stay close together
    // rather than spreading across the window.
    grid->setColumnStretch(2, 1);
    // With r at 4, the empty row 5 takes the spare height and keeps the five filled rows packed at
    // the top.
    grid->setRowStretch(r + 1, 1);
}

}  // namespace navira::gallery
