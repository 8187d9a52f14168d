/*
 * Builds the top bar's sync strip and buttons and the bands under it, and decides when they are
 * visible. The strip and the offline band are pushed a snapshot through setSnapshot. The other
 * widgets watch a provider: their constructors subscribe, then call refresh once by hand, and
 * refresh reads the provider again instead of using the value handed to the callback.
 * Acknowledging a band changes the provider's data, and the next refresh hides the band through
 * say. Navigation and syncing leave through callbacks given at construction, which may be empty.
 */
#include "features/shell/presentation/shell_status.h"

#include "core/bootstrap/unasked_wipe_notice.h"
#include "core/db/local_database_providers.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/navigation/desk_routes.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/application/sidebar_providers.h"
#include "features/shell/domain/sidebar_model.h"
#include "features/shell/domain/sync_status_texts.h"
#include "features/shell/presentation/shell_widgets.h"
#include "features/shell/shell_texts.h"
#include "foundation/state/guarded_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace navira {

namespace {

// The fixed dot colours of the strip; the same in both themes.
constexpr QRgb kStripDotSynced = 0xFF22C55E;
// Serves both the pending and the stale state; the label tells them apart.
constexpr QRgb kStripDotPending = 0xFFFEE440;
constexpr QRgb kStripDotFailed = 0xFFF97316;

// The strip's constructor reaches setColor through its first setSnapshot, so a colour is set
// before the first paint.
class SyncStripDot : public QWidget
{
public:
    explicit SyncStripDot(QWidget *parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// A capsule in the colour of its `background` property.
class SyncStripPill : public QWidget
{
public:
    using QWidget::QWidget;
    // Assigning this repaints nothing by itself; setSnapshot calls update on the pill afterwards.
    QColor background;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        // A radius of half the height makes the ends half circles: 14 for the strip's height of
        // 28.
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
};

// Plain text keeps a patient name containing markup characters as it was typed, and lets the
// newlines of the wipe banner break lines. Word wrap lets a long sentence grow downwards in a
// narrow window.
QLabel *shellBannerLabel(QWidget *parent, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    deskStyleLabel(label, deskStyleAt(AppTheme::current().bodyMedium, 13, 600), color);
    return label;
}

// Opens its own painter on the band, so call it from the band's paintEvent while no other painter
// is active there.
void paintShellBand(QWidget *band, const QColor &color)
{
    QPainter p(band);
    p.fillRect(band->rect(), color);
}

}  // namespace

// Goes by shownSyncState, not by the raw state field of the snapshot. The colours are resolved for
// the theme in force at the call, so a kept result is out of date after a theme switch and must be
// worked out again.
SyncVisual syncVisual(const QWidget *context, const SyncSnapshot &snapshot)
{
    const DeskColors c(context);
    const QString label = syncStatusLabel(snapshot);
    switch (shownSyncState(snapshot)) {
        case DeskSyncState::synced:
            return {label, QColor::fromRgba(kStripDotSynced), c.deskSuccess(), c.deskSuccessBg()};
        case DeskSyncState::pending:
            // A run under way with nothing waiting is no waiting: it keeps the online look.
            if (snapshot.pendingCount < 1)
                return {
                    label, QColor::fromRgba(kStripDotSynced), c.deskSuccess(), c.deskSuccessBg()};
            return {label, QColor::fromRgba(kStripDotPending), c.deskCaution(), c.deskCautionBg()};
        case DeskSyncState::stale:
            return {label, QColor::fromRgba(kStripDotPending), c.deskCaution(), c.deskCautionBg()};
        case DeskSyncState::offline:
            return {label, c.deskTextDim(), c.deskTextSubtle(), c.deskBorder()};
        case DeskSyncState::conflict:
            return {label,
                    QColor::fromRgba(DeskPalette::kDangerBright),
                    c.deskDanger(),
                    c.deskDangerBg()};
        case DeskSyncState::failed:
            return {label, QColor::fromRgba(kStripDotFailed), c.deskWarn(), c.deskWarnBg()};
    }
    // Reached when the value matches none of the cases; it takes the offline look. Leaving out a
    // default lets the compiler warn when a state is added without a case here.
    return {label, c.deskTextDim(), c.deskTextSubtle(), c.deskBorder()};
}

// The closing setSnapshot call writes to the pill, dot, label and age, so these members must be
// set before it.
SyncStatusStrip::SyncStatusStrip(std::function<void()> syncNow, QWidget *parent) : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *pill = new SyncStripPill(this);
    pill->setFixedHeight(28);
    auto *inside = new QHBoxLayout(pill);
    inside->setContentsMargins(12, 0, 12, 0);
    inside->setSpacing(0);
    auto *dot = new SyncStripDot(pill);
    inside->addWidget(dot, 0, Qt::AlignVCenter);
    inside->addSpacing(8);
    m_label = new DeskElidedText({}, deskStyleAt(theme.labelMedium, 12, 600), {}, pill);
    inside->addWidget(m_label, 0, Qt::AlignVCenter);
    inside->addSpacing(6);
    m_age = new DeskElidedText({}, deskStyleAt(theme.labelMedium, 12, 400), {}, pill);
    inside->addWidget(m_age, 0, Qt::AlignVCenter);
    // Kept as plain QWidget pointers because the two classes are local to this source. The static
    // casts in setSnapshot rely on exactly these types, so change both places together.
    m_pill = pill;
    m_dot = dot;
    row->addWidget(pill, 0, Qt::AlignVCenter);
    m_syncButton = new ShellIconButton(NvGlyphId::Refresh, 16, true);
    m_syncButton->setLabel(shell_texts::kSyncNow);
    connect(m_syncButton, &QAbstractButton::clicked, this, [syncNow = std::move(syncNow)] {
        // Calling an empty std::function throws, so a strip built without a callback ignores the
        // click.
        if (syncNow)
            syncNow();
    });
    row->addWidget(hostedGlyphButton(m_syncButton), 0, Qt::AlignVCenter);
    // Gives the strip a complete look from a default snapshot until the first real one arrives.
    setSnapshot(SyncSnapshot{}, Instant());
    // The chip's colours are picked per state in the theme in force: pick them again on a switch.
    deskFollowTheme(this, [this] { setSnapshot(m_snapshot, m_now); });
}

// Keeps the snapshot and its time so that a theme switch can replay them. The replay passes the
// stored time, so it changes the colours without moving the age on.
void SyncStatusStrip::setSnapshot(const SyncSnapshot &snapshot, Instant now)
{
    m_snapshot = snapshot;
    m_now = now;
    m_visual = syncVisual(this, snapshot);
    static_cast<SyncStripPill *>(m_pill)->background = m_visual.background;
    static_cast<SyncStripDot *>(m_dot)->setColor(m_visual.dot);
    m_label->setText(m_visual.label);
    m_label->setColor(m_visual.text);
    // In a conflict the age is dropped from the pill, but the tooltip below still gets its detail
    // text. In the other states the snapshot may also return no age.
    const std::optional<QString> age = shownSyncState(snapshot) == DeskSyncState::conflict
                                           ? std::nullopt
                                           : snapshot.ageLabel(now);
    m_age->setText(age.value_or(QString()));
    m_age->setColor(m_visual.text);
    // Hiding the label, not just emptying it, is what age() relies on to report none.
    m_age->setVisible(age.has_value());
    m_pill->setToolTip(deskPlainToolTip(snapshot.healthDetail(now)));
    m_pill->update();
}

QString SyncStatusStrip::label() const
{
    return m_label->text();
}

std::optional<QString> SyncStatusStrip::age() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // strip or its window is not yet shown, and an existing age would then be reported as missing.
    if (m_age->isHidden())
        return std::nullopt;
    return m_age->text();
}

// Starts hidden and stays so until a snapshot in the offline state comes in. The glyph and label
// hold fixed colours, so the theme callback sets them again; the background is looked up on each
// paint.
OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent)
{
    const DeskColors colors(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto *glyph = new NvIcon(NvGlyphId::Offline, this);
    glyph->setIconSize(15);
    glyph->setColor(colors.deskCaution());
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    m_text = shellBannerLabel(this, colors.deskCaution());
    row->addWidget(m_text, 1);
    hide();
    deskFollowTheme(this, [this, glyph] {
        const DeskColors now(this);
        glyph->setColor(now.deskCaution());
        deskStyleLabel(
            m_text, deskStyleAt(AppTheme::current().bodyMedium, 13, 600), now.deskCaution());
    });
}

void OfflineBanner::setSnapshot(const SyncSnapshot &snapshot)
{
    // The text is set in the other states too, so text() can return a sentence while the banner is
    // hidden. Use the visibility to learn whether it is on show.
    m_text->setText(offlineBannerText(snapshot.pendingCount));
    setVisible(snapshot.state == DeskSyncState::offline);
}

QString OfflineBanner::text() const
{
    return m_text->text();
}

void OfflineBanner::paintEvent(QPaintEvent *)
{
    paintShellBand(this, DeskColors(this).deskCautionBg());
}

// Tone and background are pointers to DeskColors methods, not colours, so they can be resolved
// again after a theme switch. The base only lays out the band and leaves it hidden; the subclass
// constructor must fill m_watch and call its own refresh, since the base has no provider to read.
AcknowledgedShellBanner::AcknowledgedShellBanner(state::ProviderContainer &container,
                                                 NvGlyphId glyph,
                                                 DeskTone tone,
                                                 DeskTone background,
                                                 QWidget *parent)
    : QWidget(parent), m_container(container), m_background(background)
{
    const DeskColors colors(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    auto *icon = new NvIcon(glyph, this);
    icon->setIconSize(15);
    // Calls the method the pointer names: with &DeskColors::deskWarn, as the rebuild banner
    // passes, this is colors.deskWarn().
    icon->setColor((colors.*tone)());
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_text = shellBannerLabel(this, (colors.*tone)());
    row->addWidget(m_text, 1);
    m_acknowledge = new ShellTextButton(shell_texts::kAcknowledge, tone, this);
    row->addWidget(m_acknowledge, 0, Qt::AlignVCenter);
    deskFollowTheme(this, [this, icon, tone] {
        const DeskColors now(this);
        icon->setColor((now.*tone)());
        deskStyleLabel(m_text, deskStyleAt(AppTheme::current().bodyMedium, 13, 600), (now.*tone)());
    });
    // The call is virtual and is made at click time, when the subclass is fully built, so its own
    // acknowledge runs.
    connect(m_acknowledge, &QAbstractButton::clicked, this, [this] { acknowledge(); });
    hide();
}

// The one place where a subclass changes text and visibility together: an empty string both clears
// and hides the band.
void AcknowledgedShellBanner::say(const QString &text)
{
    m_text->setText(text);
    setVisible(!text.isEmpty());
}

QString AcknowledgedShellBanner::text() const
{
    return m_text->text();
}

void AcknowledgedShellBanner::paintEvent(QPaintEvent *)
{
    paintShellBand(this, (DeskColors(this).*m_background)());
}

MirrorRebuiltBanner::MirrorRebuiltBanner(state::ProviderContainer &container, QWidget *parent)
    : AcknowledgedShellBanner(
        container, NvGlyphId::Unarchive, &DeskColors::deskWarn, &DeskColors::deskWarnBg, parent)
{
    m_watch = container.listen(db::localMirrorRebuildProvider, [this] { refresh(); });
    refresh();
}

// A marker alone does not show the band; something must have been lost. With 3 lost changes the
// text is built for 3, while a marker with 0 and no marker at all both give an empty string and
// hide it.
void MirrorRebuiltBanner::refresh()
{
    const std::optional<db::LocalMirrorRebuild> &rebuild
        = m_container.read(db::localMirrorRebuildProvider);
    const qint64 lost = rebuild ? rebuild->pendingCountLost : 0;
    say(lost > 0 ? mirrorRebuiltBannerText(lost) : QString());
}

void MirrorRebuiltBanner::acknowledge()
{
    // Removing the marker ignores errors; the provider then reads no marker and hides the band.
    db::acknowledgeLocalMirrorRebuild(m_container);
    // Reads again at once, so hiding does not wait for the watch to fire.
    refresh();
}

// Parts without a loss add no line. Two payments, 1 unsent action, 2 open conflicts and no money
// requests give four lines: two payments, the advice, and one line counting 3 actions.
QStringList unaskedWipeBannerLines(const db::MirrorWipeLosses &losses)
{
    QStringList lines;
    for (const db::WipedPayment &payment : losses.payments) {
        const QString patient = payment.patientName.isEmpty() ? shell_texts::kWipedUnnamedPatient
                                                              : payment.patientName;
        lines << shell_texts::kWipedPaymentPrefix + patient + shell_texts::kWipedPaymentJoin
                     + MoneyFormat::toman(payment.amount);
    }
    if (!losses.payments.empty())
        lines << shell_texts::kWipedPaymentsAdvice;
    // Three kinds of loss are told as one figure, so a reader sees a single count of actions.
    const qint64 actions = losses.unsentActions + losses.openConflicts + losses.refusedActions;
    if (actions > 0)
        lines << PersianNumerals::toPersian(actions) + shell_texts::kWipedActionsSuffix;
    if (losses.pendingMoneyRequests > 0)
        lines << PersianNumerals::toPersian(losses.pendingMoneyRequests)
                     + shell_texts::kWipedMoneyRequestsSuffix;
    return lines;
}

UnaskedWipeBanner::UnaskedWipeBanner(state::ProviderContainer &container, QWidget *parent)
    : AcknowledgedShellBanner(
        container, NvGlyphId::Alert, &DeskColors::deskDanger, &DeskColors::deskDangerBg, parent)
{
    setObjectName(QStringLiteral("shellUnaskedWipeBanner"));
    acknowledgeButton()->setObjectName(QStringLiteral("shellUnaskedWipeAcknowledge"));
    m_watch = container.listen(unaskedWipeNoticeProvider,
                               [this](const std::optional<db::MirrorWipeLosses> &) { refresh(); });
    refresh();
}

// Turns the notice into a title followed by bulleted lines.
void UnaskedWipeBanner::refresh()
{
    const std::optional<db::MirrorWipeLosses> &losses
        = m_container.notifier(unaskedWipeNoticeProvider).state();
    const QStringList lines = losses ? unaskedWipeBannerLines(*losses) : QStringList();
    QStringList shown{shell_texts::kWipedBannerTitle};
    for (const QString &line : lines)
        shown << QStringLiteral("• ") + line;
    // The test is on lines, not on shown, because shown holds the title from the start. A notice
    // whose losses are all zero therefore keeps the band hidden instead of showing a bare title.
    say(lines.isEmpty() ? QString() : shown.join(QLatin1Char('\n')));
}

// Unlike MirrorRebuiltBanner, this does not call refresh: the watch set in the constructor does
// when the notice changes.
void UnaskedWipeBanner::acknowledge()
{
    // The note leaves the mirror first; the banner hides when the notice empties.
    state::runGuarded(this, acknowledgeUnaskedWipeNotice(m_container), [] {});
}

OutboxAttention::OutboxAttention(state::ProviderContainer &container,
                                 std::function<void(const QString &)> go,
                                 QWidget *parent)
    : QWidget(parent), m_container(container)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new ShellIconButton(NvGlyphId::Outbox, 16, false);
    // A colour given here stays through theme switches, because ShellIconButton then stops
    // following the muted text colour.
    m_button->setGlyphColor(QColor::fromRgba(DeskPalette::kDangerStrong));
    row->addWidget(hostedGlyphButton(m_button));
    // Its own gap on the end side, gone with it while it is hidden.
    row->addSpacing(8);
    connect(m_button, &QAbstractButton::clicked, this, [go = std::move(go)] {
        if (go)
            go(QString::fromLatin1(desk_paths::kConflicts));
    });
    m_watch = container.listen(sidebarMetaProvider,
                               [this](const state::AsyncValue<SidebarMeta> &) { refresh(); });
    refresh();
}

// Adds the two counts: 2 open conflicts and 1 rejected action show as 3. The badge and tooltip are
// left as they were at zero, since the whole widget is hidden then and both are set again before
// it returns.
void OutboxAttention::refresh()
{
    const state::AsyncValue<SidebarMeta> &meta = m_container.read(sidebarMetaProvider);
    // Nothing is counted before the first figures; a re-read keeps the last ones meanwhile.
    m_count = meta.value() ? meta.value()->openConflicts + meta.value()->rejectedActions : 0;
    if (m_count >= 1) {
        m_button->setBadge(attentionBadge(m_count));
        m_button->setLabel(attentionTooltip(m_count));
    }
    setVisible(m_count >= 1);
}

// Starts from the permissions held now and follows later changes through the watch.
ShiftCloseoutButton::ShiftCloseoutButton(state::ProviderContainer &container,
                                         std::function<void(const QString &)> go,
                                         QWidget *parent)
    : QWidget(parent), m_container(container)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Named in words: the end of a shift is not a task to guess from an icon.
    m_button = deskButton(shell_texts::kShiftCloseout, DeskButtonKind::outlined, this);
    m_button->setObjectName(QStringLiteral("shellShiftCloseout"));
    m_button->setToolTip(shell_texts::kShiftCloseout);
    row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [go = std::move(go)] {
        if (go)
            go(QString::fromLatin1(desk_paths::kShiftCloseout));
    });
    m_watch = container.listen(shellPermissionsProvider, [this] { refresh(); });
    refresh();
}

// Hides this wrapper, not the inner button, so ask the wrapper whether the entry is on show.
void ShiftCloseoutButton::refresh()
{
    // The button follows the rule of the page it opens, so it is never refused there.
    const ShellDestination needed
        = shellDestinationForPath(QString::fromLatin1(desk_paths::kShiftCloseout));
    setVisible(m_container.read(shellPermissionsProvider).contains(needed));
}

}  // namespace navira
