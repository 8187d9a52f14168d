/*
 * Shows one conflict as a sentence, a painted table of its two versions and a row of buttons.
 * ConflictPanel builds all of it in its constructor: it turns the snapshots into diff rows, hands
 * them to ConflictDiffView, filters the options through permittedOptions and makes one button for
 * each option left. The diff view measures and paints with the same row height, so its size hint
 * fits what it draws. A panel has no setters for its busy state or its options, so a change to
 * either takes a new panel.
 */
#include "features/outbox_review/presentation/conflict_panel.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace t = outbox_texts;

namespace {

constexpr int kLabelWidth = 110;
constexpr int kRowGap = 4;
constexpr int kHeaderHeight = 26;

// The rows are painted and have no child widgets a screen reader could find, so this text carries
// them: one line per row, with the dash for a side that has no value.
QString accessibleTextOf(const std::vector<ConflictFieldDiff> &rows)
{
    QStringList lines;
    for (const ConflictFieldDiff &row : rows) {
        lines << row.label + QStringLiteral(": ") + t::kMine + QStringLiteral(" ")
                     + row.mine.value_or(t::kDash) + QStringLiteral("، ") + t::kOnline
                     + QStringLiteral(" ") + row.online.value_or(t::kDash);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ConflictDiffView::ConflictDiffView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Shared by sizeHint and paintEvent; if the two used different heights, the last rows would be cut
// off or leave a gap.
int ConflictDiffView::rowHeight() const
{
    return fontMetrics().height() + 12;
}

QSize ConflictDiffView::sizeHint() const
{
    const int rows = int(m_rows.size());
    // The height grows with the rows: with a font height of 16 a row is 28, so three rows ask for
    // 26 + 3 * (28 + 4) = 122. The vertical policy is Fixed, so the layout gives just this height.
    return {kLabelWidth + 320, kHeaderHeight + rows * (rowHeight() + kRowGap)};
}

// Equal rows return early and cost no layout or repaint. New rows can change the height, so
// updateGeometry makes the layout ask sizeHint again, and update repaints even when the height
// stays the same.
void ConflictDiffView::setRows(std::vector<ConflictFieldDiff> rows)
{
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    setAccessibleName(t::kMine + QStringLiteral(" / ") + t::kOnline);
    setAccessibleDescription(accessibleTextOf(m_rows));
    updateGeometry();
    update();
}

void ConflictDiffView::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 8 is two gaps of 4, one before each value column. At a width of 438 each value column
    // gets (438 - 110 - 8) / 2 = 160.
    const int valueWidth = (width() - kLabelWidth - 8) / 2;
    // Columns in reading order: label, mine, online.
    const auto columnRect = [&](int index, int top, int height) {
        // Distance from the reading edge. With value columns of 160, "mine" starts at 114 and
        // "online" at 278, which ends at 438.
        const int lead = index == 0 ? 0 : kLabelWidth + 4 + (index - 1) * (valueWidth + 4);
        const int span = index == 0 ? kLabelWidth : valueWidth;
        // Right to left the same distances count from the right edge: at a width of 438 the label
        // sits at 328, "mine" at 164 and "online" at 0.
        const int x = rtl ? width() - lead - span : lead;
        return QRect(x, top, span, height);
    };
    const auto headerCell = [&](int index, const QString &text, const QColor &color) {
        const QRect cell = columnRect(index, 0, kHeaderHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const int dot = 7;
        const int dotX = rtl ? cell.right() - dot - 4 : cell.left() + 4;
        painter.drawEllipse(QRect(dotX, cell.center().y() - dot / 2, dot, dot));
        // The dot was drawn with no pen; without a pen set again the header text would not appear.
        painter.setPen(color);
        painter.setFont(theme.labelMedium.font());
        // The text gives up 17 pixels on the reading side: 4 before the dot, 7 for the dot and 6
        // after it.
        painter.drawText(cell.adjusted(rtl ? 0 : dot + 10, 0, rtl ? -(dot + 10) : 0, 0),
                         Qt::AlignVCenter | Qt::AlignLeading,
                         text);
    };
    headerCell(1, t::kMine, colors.deskAccent());
    headerCell(2, t::kOnline, colors.deskDanger());

    int top = kHeaderHeight;
    const int height = rowHeight();
    for (const ConflictFieldDiff &row : m_rows) {
        const bool differs = row.state != ConflictFieldState::same;
        // Set again for each row, because valueCell leaves the painter with its own font and pen.
        // It also has to come before elidedText, which measures with the painter's current font.
        painter.setFont(theme.bodySmall.font());
        painter.setPen(colors.deskTextSubtle());
        // A label made from a long key ends in an ellipsis; the whole of it is in the
        // accessible description.
        const QRect labelCell = columnRect(0, top, height).adjusted(4, 0, -4, 0);
        painter.drawText(
            labelCell,
            Qt::AlignVCenter | Qt::AlignLeading,
            painter.fontMetrics().elidedText(row.label, Qt::ElideRight, labelCell.width()));
        const auto valueCell =
            [&](int index, const std::optional<QString> &text, const QColor &fg, const QColor &bg) {
                const QRect cell = columnRect(index, top, height);
                if (differs) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(bg);
                    painter.drawRoundedRect(cell, 6, 6);
                }
                // A missing value and one of blanks only look the same: both are drawn as a dim
                // dash. The coloured background still follows differs, so a value present on one
                // side only stands out.
                const bool blank = !text || text->trimmed().isEmpty();
                QFont font = theme.bodyMedium.font();
                font.setWeight(differs ? QFont::Bold : QFont::Medium);
                painter.setFont(font);
                painter.setPen(blank ? colors.deskTextDim()
                                     : (differs ? fg : colors.deskTextLabel()));
                painter.drawText(cell.adjusted(8, 0, -8, 0),
                                 Qt::AlignVCenter | Qt::AlignLeading,
                                 blank ? t::kDash : *text);
            };
        valueCell(1, row.mine, colors.deskAccent(), colors.deskAccentBg());
        valueCell(2, row.online, colors.deskDanger(), colors.deskDangerBg());
        // With rows of 28 the tops run 26, 58, 90, the same steps that sizeHint adds up.
        top += height + kRowGap;
    }
}

// Keeps an option that asks for no permission or for one the person holds, in the order given. The
// first test also guards the dereference, since requiresPermission may be empty.
std::vector<OutboxResolutionOption> ConflictPanel::permittedOptions(
    const OutboxConflictModel &conflict, const OperatorPermissionSnapshot &permissions)
{
    std::vector<OutboxResolutionOption> permitted;
    for (const OutboxResolutionOption &option : conflict.options) {
        if (!option.requiresPermission || permissions.holds(*option.requiresPermission))
            permitted.push_back(option);
    }
    return permitted;
}

ConflictPanel::ConflictPanel(const OutboxConflictModel &conflict,
                             bool busy,
                             const OperatorPermissionSnapshot &permissions,
                             const ConflictNames &names,
                             Callbacks callbacks,
                             QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("conflictBox"));
    // Reads the colours anew on each call, so it serves both the first styling and every theme
    // switch.
    const auto styleBox = [box] {
        const DeskColors now(box);
        box->setStyleSheet(
            QStringLiteral("QFrame#conflictBox { background: %1; border: 1px solid %2; "
                           "border-radius: 10px; }")
                .arg(now.deskHover().name(QColor::HexArgb),
                     now.deskBorderStrong().name(QColor::HexArgb)));
    };
    styleBox();
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(14, 12, 14, 12);
    inside->setSpacing(8);
    // Unreadable options take the place of the usual explanation, whatever the conflict type.
    m_explanation
        = deskPlainLabel(conflict.optionsUnreadable
                             ? t::kOptionsUnreadable
                             : conflictExplanation(conflict.conflictType, conflict.entityType),
                         theme.bodyMedium,
                         &DeskColors::deskTextBody,
                         box);
    m_explanation->setWordWrap(true);
    inside->addWidget(m_explanation);
    const std::vector<ConflictFieldDiff> rows = buildConflictDiff(
        conflict.localSnapshot, conflict.serverSnapshot, conflict.currentMirror, names);
    m_diff = new ConflictDiffView(box);
    m_diff->setRows(rows);
    inside->addWidget(m_diff);
    m_noDetails = deskPlainLabel(t::kNoDetails, theme.bodySmall, &DeskColors::deskTextMuted, box);
    inside->addWidget(m_noDetails);
    // Just one of the two is shown: the table when there are rows, the "no details" line when
    // there are none.
    m_diff->setVisible(!rows.empty());
    m_noDetails->setVisible(rows.empty());
    column->addWidget(box);
    // A live switch left the light box behind the dark page's texts.
    deskFollowTheme(box, styleBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const std::vector<OutboxResolutionOption> permitted = permittedOptions(conflict, permissions);
    bool keepServer = false;
    for (const OutboxResolutionOption &option : permitted) {
        const bool mine = option.key == u"apply_mine_with_override";
        // Looks at permitted options only, so a person who may not keep the server's version is
        // not offered another time either.
        keepServer = keepServer || option.key == u"keep_server";
        QPushButton *button = deskButton(
            option.labelFa, mine ? DeskButtonKind::filled : DeskButtonKind::outlined, this);
        button->setAccessibleName(option.labelFa);
        button->setEnabled(!busy);
        // The callback and the option are copied into the lambda: both the callbacks parameter and
        // the permitted list are gone once the constructor returns.
        connect(button, &QAbstractButton::clicked, this, [resolve = callbacks.resolve, option] {
            if (resolve)
                resolve(option);
        });
        buttons->addWidget(button);
        m_options.push_back(button);
    }
    // Needs both a callback from the caller and a permitted keep_server option. The callback is
    // known to be set here, so the click calls it without a check.
    if (callbacks.pickNewTime && keepServer) {
        QPushButton *pick = deskButton(t::kPickAnotherTime, DeskButtonKind::outlined, this);
        pick->setAccessibleName(t::kPickAnotherTime);
        pick->setEnabled(!busy);
        connect(pick, &QAbstractButton::clicked, this, [callback = callbacks.pickNewTime] {
            callback();
        });
        buttons->addWidget(pick);
        m_pick = pick;
    }
    if (conflict.optionsUnreadable) {
        // The callback comes in by reference but is captured by copy, so it outlives the
        // constructor. A button without a callback is still shown, but disabled.
        const auto addButton = [&](const QString &label, const std::function<void()> &callback) {
            QPushButton *button = deskButton(label, DeskButtonKind::outlined, this);
            button->setAccessibleName(label);
            button->setEnabled(!busy && bool(callback));
            connect(button, &QAbstractButton::clicked, this, [callback] {
                if (callback)
                    callback();
            });
            buttons->addWidget(button);
            return button;
        };
        m_copy = addButton(t::kCopyDetails, callbacks.copyDetails);
        m_discard = addButton(t::kCloseItem, callbacks.discard);
    }
    buttons->addStretch(1);
    if (!rows.empty() || !m_options.empty() || m_discard)
        column->addLayout(buttons);
}

}  // namespace navira
