/*
 * Mirrors the outbox snapshot in a pill-shaped button. With a container, the constructor
 * subscribes to the snapshot provider and also reads it once; both paths end in render(), which
 * stores the state and updates visibility, texts and glyph. From that stored state restyle()
 * colours the icon and label, while paintEvent() draws the pill behind them.
 */
#include "features/front_desk/presentation/workspace/outbox_status_chip.h"

#include "core/navigation/desk_routes.h"
#include "core/navigation/router_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_icon.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "foundation/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace navira {

OutboxStatusChip::OutboxStatusChip(state::ProviderContainer *container, QWidget *parent)
    : QAbstractButton(parent), m_container(container)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    m_icon = new NvIcon(NvGlyphId::Warning, this);
    m_icon->setIconSize(14);
    // The empty colour is a placeholder: restyle() sets the one that fits the tone.
    m_label = deskPlainLabel(QString(), AppTheme::current().labelMedium, QColor(), this);
    row->addWidget(m_icon);
    row->addWidget(m_label);
    // Also once the style sheet has polished the label again after the switch, which puts back
    // the palette it was first polished with.
    deskFollowTheme(this, [this] { restyle(); });
    // Stays hidden until render() is given a state whose tone is not hidden.
    hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_container) {
            if (const auto router = m_container->read(routerProvider))
                router->go(QString::fromLatin1(desk_paths::kConflicts));
        }
    });
    if (m_container) {
        // An error outweighs a value still held: the chip then falls back to the default state and
        // does not count from an old snapshot.
        const auto follow = [this](const state::AsyncValue<OutboxSnapshot> &value) {
            render(value.value() && !value.hasError() ? OutboxChipState::of(*value.value())
                                                      : OutboxChipState{});
        };
        // The callback captures `this`, so the subscription is a member and goes when the chip
        // does. The read below shows the present value without waiting for a change.
        m_subscription = m_container->listen(
            outboxSnapshotProvider,
            [follow](const state::AsyncValue<OutboxSnapshot> &next) { follow(next); });
        follow(m_container->read(outboxSnapshotProvider));
    }
}

OutboxStatusChip::~OutboxStatusChip() = default;

void OutboxStatusChip::render(const OutboxChipState &state)
{
    m_state = state;
    setVisible(state.tone != OutboxChipState::Tone::hidden);
    // paintEvent() does not draw the button's own text; what is seen is the label's, so both are
    // set.
    setText(state.text());
    setToolTip(deskPlainToolTip(state.tooltip()));
    setAccessibleName(state.tooltip());
    m_label->setText(state.text());
    m_icon->setGlyph(state.tone == OutboxChipState::Tone::conflicts ? NvGlyphId::Warning
                                                                    : NvGlyphId::Pause);
    restyle();
    // The size hint follows the label, so the surrounding layout must be told to ask again when
    // the text grows or shrinks.
    updateGeometry();
    update();
}

void OutboxStatusChip::restyle()
{
    const DeskColors colors(this);
    const QColor color = m_state.tone == OutboxChipState::Tone::conflicts ? colors.deskDanger()
                                                                          : colors.deskWarn();
    m_icon->setColor(color);
    deskStyleLabel(m_label, AppTheme::current().labelMedium, color);
}

QSize OutboxStatusChip::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void OutboxStatusChip::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const bool conflicts = m_state.tone == OutboxChipState::Tone::conflicts;
    const QColor border = conflicts ? colors.deskDanger() : colors.deskWarn();
    const QColor fill = conflicts ? colors.deskDangerBg() : colors.deskWarnBg();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1 px border crisp and inside the widget. Half the height as
    // radius makes round ends: a chip 24 high gives an area of 23 and a radius of 11.5.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    if (hasFocus())
        deskPaintFocusRing(painter, area, area.height() / 2);
}

}  // namespace navira
