/*
 * Draws the clinic's date and time as a chip in the top bar and opens the month popover on a
 * press. The text is computed from two members, the last instant read and the zone: the minute
 * tick and resync replace the instant, the zone subscription replaces the zone, and each then
 * calls redraw. The tick is a single shot that books its successor, so the chain has to be started
 * once, at the end of the constructor. A day picked in the popover closes it before the router is
 * called.
 */
#include "features/shell/presentation/clinic_clock_chip.h"

#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/application/clinic_clock_info.h"
#include "features/shell/domain/clinic_clock.h"
#include "features/shell/presentation/clock_popover_panel.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/shell_texts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kChipHeight = 32;

QString chipZoneOf(const std::optional<QString> &zone)
{
    // No zone and an empty zone both give the default name, so redraw has a zone from its first
    // call.
    return zone && !zone->isEmpty() ? *zone : kDefaultClinicZoneName;
}

std::optional<QString> chipClinicName(const state::AsyncValue<QString> &value)
{
    if (const QString *name = value.value())
        return *name;
    return std::nullopt;
}

}  // namespace

ClinicClockChip::ClinicClockChip(state::ProviderContainer &container,
                                 std::function<void(const QString &)> go,
                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_container(container)
    , m_go(std::move(go))
    , m_clock(container.read(clockProvider))
    , m_timers(container.read(timerSourceProvider))
    , m_zone(chipZoneOf(container.read(clinicTimezoneProvider)))
    , m_now(m_clock->now())
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(shell_texts::kClockChipLabel);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kChipHeight);

    // From the start: the glyph, the date, the separator and the time, whose digits read left
    // to right.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 12, 0);
    row->setSpacing(6);
    auto *glyph = new NvIcon(NvGlyphId::Time, this);
    glyph->setIconSize(14);
    glyph->setColor(colors.deskTextDim());
    deskFollowTheme(glyph, [glyph] { glyph->setColor(DeskColors(glyph).deskTextDim()); });
    row->addWidget(glyph);
    m_date = new QLabel(this);
    deskStyleLabel(m_date, deskStyleAt(theme.labelMedium, 12), &DeskColors::deskTextMuted);
    row->addWidget(m_date);
    auto *separator = new QLabel(shell_texts::kClockSeparator, this);
    // Muted as the date: the faint grey read 2.2:1 on the light bar.
    deskStyleLabel(separator, theme.labelMedium, &DeskColors::deskTextMuted);
    row->addWidget(separator);
    m_time = new QLabel(this);
    m_time->setLayoutDirection(Qt::LeftToRight);
    deskStyleLabel(m_time, deskStyleAt(theme.labelMedium, 13, 600), &DeskColors::deskTextStrong);
    row->addWidget(m_time);
    // Child widgets would take the mouse themselves; with them transparent to it, a press anywhere
    // on the chip reaches the button.
    for (QWidget *child : {static_cast<QWidget *>(glyph),
                           static_cast<QWidget *>(m_date),
                           static_cast<QWidget *>(separator),
                           static_cast<QWidget *>(m_time)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Only the zone changes here; the instant already held is redrawn in it without reading the
    // clock.
    m_zoneWatch
        = container.listen(clinicTimezoneProvider, [this](const std::optional<QString> &zone) {
              m_zone = chipZoneOf(zone);
              redraw();
          });
    connect(qGuiApp,
            &QGuiApplication::applicationStateChanged,
            this,
            [this](Qt::ApplicationState state) {
                // Time may have moved on by any amount while the application was inactive, so the
                // clock is read again instead of waiting for the tick.
                if (state == Qt::ApplicationActive)
                    resync();
            });
    connect(this, &QAbstractButton::clicked, this, &ClinicClockChip::togglePopover);
    redraw();
    scheduleMinuteTick();
}

ClinicClockChip::~ClinicClockChip()
{
    // The pending tick captures this, so it is cancelled first. The popup goes while the members
    // still live, because its destroyed handler writes m_nameWatch.
    m_tick.cancel();
    delete m_popup;
}

QString ClinicClockChip::dateText() const
{
    return m_date->text();
}

QString ClinicClockChip::timeText() const
{
    return m_time->text();
}

ClockPopoverPanel *ClinicClockChip::popover() const
{
    return m_panel;
}

void ClinicClockChip::scheduleMinuteTick()
{
    // Dropping the old tick first keeps a single chain when resync comes between two ticks.
    m_tick.cancel();
    // The delay is worked out from a fresh reading every time, so a late tick does not push back
    // the ones after it.
    const Duration delay = clockMinuteTickDelay(m_clock->now());
    m_tick = ScopedTimer(*m_timers, m_timers->singleShot(delay, [this] {
        m_now = m_clock->now();
        redraw();
        scheduleMinuteTick();
    }));
}

void ClinicClockChip::resync()
{
    m_now = m_clock->now();
    redraw();
    scheduleMinuteTick();
}

void ClinicClockChip::redraw()
{
    m_date->setText(clinicChipDateText(clinicWallDate(m_now, m_zone)));
    const auto [hours, minutes] = clinicHm(m_now, m_zone);
    m_time->setText(hours + QLatin1Char(':') + minutes);
    // The new text may be wider or narrower, and sizeHint follows the layout, so the parent has to
    // ask for it again.
    updateGeometry();
    update();
}

void ClinicClockChip::togglePopover()
{
    // m_popup is a QPointer and turns null once the popup is destroyed, so a press after that
    // opens a new one.
    if (m_popup) {
        closePopover();
        return;
    }
    auto *popup = newShellPopup(this, Qt::RightToLeft);
    // The settings' calendar is read once: a switch inside the popover stays inside it.
    const ScheduleCalendarSystem system = m_container.read(deskSettingsProvider).calendarSystem;
    auto *panel = new ClockPopoverPanel(
        m_clock, *m_timers, m_zone, system, [this](QDate date) { openDay(date); }, popup);
    popup->layout()->addWidget(panel);
    panel->setClinicName(chipClinicName(m_container.read(clinicClockInfoProvider)));
    // The current name was set just above; this covers one that arrives later. The weak pointer
    // covers a panel already destroyed when it does.
    m_nameWatch = m_container.listen(
        clinicClockInfoProvider,
        [panel = QPointer<ClockPopoverPanel>(panel)](const state::AsyncValue<QString> &value) {
            if (panel)
                panel->setClinicName(chipClinicName(value));
        });
    connect(popup, &QObject::destroyed, this, [this] { m_nameWatch = {}; });
    m_popup = popup;
    m_panel = panel;
    // The move below uses the popup's width, so its size is settled first.
    popup->adjustSize();
    // Under the chip, its end edge (the left in right-to-left) in line with the chip's.
    const QPoint below = mapToGlobal(QPoint(width(), height() + 6));
    popup->move(below.x() - popup->width(), below.y());
    popup->show();
}

void ClinicClockChip::closePopover()
{
    if (m_popup)
        m_popup->close();
}

void ClinicClockChip::openDay(QDate date)
{
    closePopover();
    if (m_go)
        m_go(frontDeskDayLocation(date));
}

QSize ClinicClockChip::sizeHint() const
{
    return QSize(layout()->sizeHint().width(), kChipHeight);
}

void ClinicClockChip::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.deskBorderSoft(), 1));
    p.setBrush(underMouse() ? colors.deskHover() : colors.deskSurface());
    // Half a pixel in on every side puts the 1 pixel outline wholly inside the widget instead of
    // half outside it.
    p.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipHeight / 2.0, kChipHeight / 2.0);
    if (hasFocus())
        deskPaintFocusRing(p, rect(), kChipHeight / 2.0);
}

}  // namespace navira
