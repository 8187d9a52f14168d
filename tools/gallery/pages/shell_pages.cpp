// Gallery pages of the shell's own components: the clinic clock with its popover, the shortcuts
// help and the command palette with results.

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/server_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "features/shell/application/palette_search_session.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/presentation/clinic_clock_chip.h"
#include "features/shell/presentation/clock_popover_panel.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "gallery_page.h"
#include "gallery_samples.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Tuesday 1 Dey 1405, 10:12:17 in Tehran.
Instant shellGalleryNow()
{
    // The literal must parse, because value() has no fallback. The hour matches the clock's 10:12
    // with Tehran three and a half hours ahead of UTC.
    return Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z")).value();
}

// A provider container that lives as long as the page's window, and goes after the widgets made
// before it is attached.
class ShellGalleryContainer : public QObject
{
public:
    state::ProviderContainer container;
};

// The window's page under an overlay: a title and a few lines of the day.
void shellPageBehind(GalleryContext &ctx)
{
    // Fills the window's own layout, so it is called once per page and before an overlay is
    // opened. The lines come from the shared sample patients, one line for each.
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(deskPlainLabel(QStringLiteral("میز پذیرش"),
                                     deskStyleAt(theme.titleMedium, 18, 700),
                                     &DeskColors::deskTextStrong));
    for (const SamplePatient &p : kSamplePatients)
        column->addWidget(deskPlainLabel(p.name + QStringLiteral(" — ") + p.therapist,
                                         theme.bodyMedium,
                                         &DeskColors::deskTextBody));
    column->addStretch(1);
}

// Builds one result line. The id goes in twice, once behind a prefix that keeps ids of different
// kinds apart and once bare: kind payment with id r1 gives payment:r1 and r1.
PaletteHit shellGalleryHit(PaletteHitKind kind,
                           const QString &id,
                           const QString &title,
                           const QString &subtitle,
                           NvGlyphId glyph)
{
    // Indexed by the numeric value of the kind, so the order must follow the PaletteHitKind
    // enumeration. A new kind needs its prefix here, or the lookup would read past the end.
    static const char *const prefixes[] = {"page:", "patient:", "appointment:", "payment:"};
    return {QString::fromLatin1(prefixes[int(kind)]) + id,
            kind,
            title,
            subtitle,
            glyph,
            id,
            std::nullopt};
}

// Stands in for the search of the palette session. It ignores the query and the payment window and
// completes without waiting, so every search gives the same lines.
QCoro::Task<PaletteEntityResults> shellGalleryResults(QString,
                                                      std::shared_ptr<const PalettePaymentWindow>)
{
    // Patients are written by the palette's own line writer, as the stored rows would give them.
    PaletteSearchRows rows;
    rows.patients = {
        {QStringLiteral("p1"),
         QStringLiteral("علی رضایی"),
         QStringLiteral("P-10232"),
         QStringLiteral("+989351112233")},
        {QStringLiteral("p2"),
         QStringLiteral("رضا محمدی"),
         QStringLiteral("P-10240"),
         QStringLiteral("+989121110045")},
    };
    // Only patient rows are filled in. The appointment and payment lists are assigned after this
    // call, since an earlier assignment would be overwritten by the new results object.
    PaletteEntityResults results = PaletteSearchRepository::toHits(rows, {});
    // The characters U+2066 and U+2069 open and close a left-to-right isolate around the date and
    // time, so their order holds inside the Persian line. They must stay in pairs.
    results.appointments = {
        shellGalleryHit(PaletteHitKind::appointment,
                        QStringLiteral("a1"),
                        QStringLiteral("علی رضایی"),
                        QStringLiteral("دکتر کاوه مرادی، \u2066۱۴۰۵/۱۰/۰۱ - ۱۰:۳۰\u2069"),
                        NvGlyphId::Calendar),
    };
    results.payments = {
        shellGalleryHit(PaletteHitKind::payment,
                        QStringLiteral("r1"),
                        QStringLiteral("علی رضایی"),
                        QStringLiteral("کارت\u200Cخوان، ۱٬۲۵۰٬۰۰۰ تومان، ۱۴۰۵/۰۹/۲۸"),
                        NvGlyphId::Cash),
    };
    co_return results;
}

// The palette over the page, answering every search with the same sample lines.
CommandPaletteDialog *shellGalleryPalette(GalleryContext &ctx, ShellDestinations permitted)
{
    // The second callback returns the same zero each time, so nothing the session derives from it
    // changes during the page.
    auto *session = new PaletteSearchSession(&shellGalleryResults, [] { return quint64(0); });
    CommandPaletteHooks hooks;
    // Captured by copy, because the palette can ask for the destinations after this function has
    // returned.
    hooks.permittedDestinations = [permitted] {
        return permitted;
    };
    auto *holder = new ShellGalleryContainer;
    auto *palette = new CommandPaletteDialog(holder->container, session, nullptr, hooks);
    DeskOverlayRoute::Style style;
    style.barrier = QColor::fromRgba(DeskPalette::kPanelBarrier);
    style.verticalAlignment = -0.55;
    DeskOverlayHost *host = DeskOverlayHost::of(ctx.window);
    // The route wraps the palette and is pushed onto the same host it is given, the one belonging
    // to the page's window.
    host->push(new DeskOverlayRoute(palette, style, host));
    // Comes after the push, so the palette is already in the overlay when the container joins the
    // window.
    holder->setParent(ctx.window);
    return palette;
}

}  // namespace

NAVIRA_GALLERY_PAGE(shell_clock, "ساعت کلینیک و تقویم ماه", 760, 600)
{
    auto *holder = new ShellGalleryContainer;
    // Static because the container and both panels keep only plain pointers to it, and those are
    // still in use after this function returns. A local clock would leave them dangling. The time
    // is set again on each build, so an earlier run leaves no trace.
    static ManualClock clock;
    clock.set(shellGalleryNow());
    // The empty owner means the pointer will not try to delete the static clock. The timers below
    // are passed in the same way.
    holder->container.overrideWithValue(
        clockProvider, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock));
    holder->container.overrideWithValue(
        timerSourceProvider, std::shared_ptr<TimerSource>(std::shared_ptr<void>(), ctx.timers));

    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);
    auto *bar = new QHBoxLayout;
    bar->addWidget(deskPlainLabel(QStringLiteral("میز پذیرش"),
                                  deskStyleAt(AppTheme::current().titleMedium, 16, 700),
                                  &DeskColors::deskTextStrong));
    bar->addStretch(1);
    // Built after the two overrides, so the chip finds the fixed clock and the gallery's timers
    // from the start.
    bar->addWidget(new ClinicClockChip(holder->container, {}));
    column->addLayout(bar);
    // The panels take the clock and timers directly and not through the container, so the
    // overrides above do not reach them. Both must get the same clock as the chip, or the times on
    // the page would disagree.
    auto *panel
        = new ClockPopoverPanel(std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock),
                                *ctx.timers,
                                QStringLiteral("Asia/Tehran"),
                                ScheduleCalendarSystem::jalali,
                                {});
    panel->setClinicName(QStringLiteral("کلینیک گفتاردرمانی آوا"));
    auto *panels = new QHBoxLayout;
    panels->addStretch(1);
    panels->addWidget(panel, 0, Qt::AlignTop);
    panels->addSpacing(16);
    // The same instant in the other calendar: the first panel is on 1 Dey 1405 and this one on 22
    // December 2026.
    auto *gregorian
        = new ClockPopoverPanel(std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock),
                                *ctx.timers,
                                QStringLiteral("Asia/Tehran"),
                                ScheduleCalendarSystem::gregorian,
                                {});
    gregorian->setClinicName(QStringLiteral("کلینیک گفتاردرمانی آوا"));
    panels->addWidget(gregorian, 0, Qt::AlignTop);
    column->addLayout(panels);
    column->addStretch(1);
    // Last, after the chip and panels have joined the window, so the container is freed after
    // them.
    holder->setParent(ctx.window);
}

NAVIRA_GALLERY_PAGE(shell_shortcuts_help, "میانبرهای صفحه‌کلید", 760, 600)
{
    shellPageBehind(ctx);
    // Each entry gives a label, a glyph and the letter of its shortcut.
    showShortcutsHelp(ctx.window,
                      {{QStringLiteral("نوبت جدید"), NvGlyphId::Booked, QLatin1Char('b')},
                       {QStringLiteral("مراجع جدید"), NvGlyphId::PatientAdd, QLatin1Char('w')},
                       {QStringLiteral("بلاک کردن زمان"), NvGlyphId::Block, QLatin1Char('x')},
                       {QStringLiteral("یادداشت روز"), NvGlyphId::Note, QLatin1Char('n')}});
}

NAVIRA_GALLERY_PAGE(shell_palette, "جست‌وجوی سریع با نتیجه", 900, 680)
{
    shellPageBehind(ctx);
    // These destinations leave out the conflicts page, which the empty palette's page includes.
    CommandPaletteDialog *palette = shellGalleryPalette(ctx,
                                                        {ShellDestination::frontDesk,
                                                         ShellDestination::patients,
                                                         ShellDestination::payments,
                                                         ShellDestination::settings});
    // The text occurs in both sample patient names. The sample search does not filter, so another
    // text would still bring up the same people and the picture would look wrong.
    palette->searchField()->setText(QStringLiteral("رض"));
    // Called after the text is set, so the move applies to the palette as it stands with a query.
    palette->moveHighlight(1);
}

NAVIRA_GALLERY_PAGE(shell_palette_empty,
                    "جست‌وجوی سریع پیش از نوشتن",
                    900,
                    600)
{
    shellPageBehind(ctx);
    // The returned palette is not used: with no text entered, it stays as it opens.
    shellGalleryPalette(ctx,
                        {ShellDestination::frontDesk,
                         ShellDestination::patients,
                         ShellDestination::payments,
                         ShellDestination::conflicts,
                         ShellDestination::settings});
}

}  // namespace navira::gallery
