#include "core/widgets/desk_table.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace {

constexpr int kTableSidePadding = 16;
constexpr int kTableCellGap = 12;

DeskBadge::Look syncBadgeSpec(const QString &syncState, const QWidget *context)
{
    const DeskColors colors(context);
    DeskBadge::Look look;
    look.dot = true;
    look.label = DeskSyncBadge::labelOf(syncState);
    if (look.label == WidgetTexts::kSyncLocal) {
        look.color = colors.deskCaution();
        look.background = colors.deskCautionBg();
    } else if (look.label == WidgetTexts::kSyncReview) {
        look.color = colors.deskDanger();
        look.background = colors.deskDangerBg();
    } else {
        look.color = colors.deskSuccess();
        look.background = colors.deskSuccessBg();
    }
    look.semanticLabel = WidgetTexts::kSyncStatePrefix + look.label;
    return look;
}

}  // namespace

// ---- elided label ----

DeskElidedLabel::DeskElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFullText(text);
}

void DeskElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize DeskElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void DeskElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void DeskElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    setText(width() > 0 ? shown : m_full);
    setToolTip(shown != m_full && width() > 0 ? m_full : QString());
}

DeskElidedLabel *deskTableText(const QString &text)
{
    auto *label = new DeskElidedLabel(text);
    deskStyleLabel(label, AppTheme::current().bodyMedium, DeskColors(nullptr).deskTextBody());
    return label;
}

// ---- row ----

DeskTableRow::DeskTableRow(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setAttribute(Qt::WA_Hover);
    m_hover = std::make_unique<DeskAnimation>([this](double) { update(); });
}

DeskTableRow::~DeskTableRow() = default;

double DeskTableRow::hoverProgress() const
{
    return m_hover->value();
}

void DeskTableRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setDurationMs(DeskMotionX::deskDurationMs(160));
    m_hover->forward(m_hover->value());
}

void DeskTableRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setDurationMs(DeskMotionX::deskDurationMs(160));
    m_hover->reverse(m_hover->value());
}

void DeskTableRow::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    QColor hover = colors.deskHover();
    hover.setAlphaF(float(hover.alphaF() * m_hover->value()));
    p.fillRect(rect(), hover);
    p.fillRect(QRect(0, height() - 1, width(), 1), colors.deskBorder());
}

// ---- table ----

DeskTableView::DeskTableView(std::vector<DeskColumnLayout> columns, QWidget *parent)
    : QFrame(parent), m_columns(std::move(columns))
{
    setFocusPolicy(Qt::StrongFocus);
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("deskTableHeader"));
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(kTableSidePadding, 10, kTableSidePadding, 10);
    headerRow->setSpacing(kTableCellGap);
    DeskTextStyle headerStyle = theme.labelMedium;
    headerStyle.axisWeight = 580;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        auto *label = new DeskElidedLabel(m_columns[i].label);
        deskStyleLabel(label, headerStyle, colors.deskTextMuted());
        QWidget *box = cellContainer(int(i), label, m_header);
        headerRow->addWidget(box, m_columns[i].width ? 0 : m_columns[i].flex);
    }
    column->addWidget(m_header);

    m_rowsBox = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column->addWidget(m_rowsBox);

    m_empty = new DeskTableEmptyState(WidgetTexts::kNothingFound, NvGlyphId::Inbox, this);
    column->addWidget(m_empty);
    column->addStretch(1);
}

DeskTableView::~DeskTableView() = default;

QWidget *DeskTableView::cellContainer(int index, QWidget *content, QWidget *parent)
{
    const DeskColumnLayout &c = m_columns[size_t(index)];
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content->setParent(box);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (c.ltr)
            content->setLayoutDirection(Qt::LeftToRight);
        h->addWidget(content, 1, c.align | Qt::AlignVCenter);
    }
    if (c.width) {
        box->setFixedWidth(*c.width);
    } else {
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        box->setMinimumWidth(0);
    }
    return box;
}

DeskTableRow *DeskTableView::rowWidget(int index) const
{
    return index >= 0 && index < rowCount() ? m_rowWidgets[size_t(index)] : nullptr;
}

QWidget *DeskTableView::cellBox(int row, int column) const
{
    QWidget *owner = row < 0 ? m_header : rowWidget(row);
    if (!owner || !owner->layout() || column >= owner->layout()->count())
        return nullptr;
    return owner->layout()->itemAt(column)->widget();
}

void DeskTableView::fillRow(QWidget *row, int index)
{
    if (QLayout *old = row->layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(kTableSidePadding, 12, kTableSidePadding, 12);
    h->setSpacing(kTableCellGap);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        QWidget *box = cellContainer(int(c), makeCell(index, int(c)), row);
        h->addWidget(box, m_columns[c].width ? 0 : m_columns[c].flex);
    }
}

void DeskTableView::rebuild(const std::vector<QString> &keys)
{
    QHash<QString, DeskTableRow *> kept;
    for (DeskTableRow *row : m_rowWidgets)
        kept.insert(row->key, row);
    auto *rows = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    while (QLayoutItem *item = rows->takeAt(0))
        delete item;
    std::vector<DeskTableRow *> next;
    for (size_t i = 0; i < keys.size(); ++i) {
        DeskTableRow *row = kept.take(keys[i]);
        if (!row) {
            row = new DeskTableRow(m_rowsBox);
            row->key = keys[i];
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                const auto it = std::find(m_rowWidgets.begin(), m_rowWidgets.end(), row);
                if (it == m_rowWidgets.end())
                    return;
                setFocus(Qt::MouseFocusReason);
                rowTapped(int(it - m_rowWidgets.begin()));
            });
        }
        fillRow(row, int(i));
        rows->addWidget(row);
        row->show();
        next.push_back(row);
    }
    for (DeskTableRow *gone : kept)
        gone->deleteLater();
    for (DeskTableRow *gone : kept)
        gone->hide();
    m_rowWidgets = std::move(next);
    m_empty->setVisible(m_rowWidgets.empty());
}

void DeskTableView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool opens
        = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (opens && !m_rowWidgets.empty()) {
        // The table keeps no selection: the keyboard opens the first row.
        rowTapped(0);
        event->accept();
        return;
    }
    event->ignore();
}

void DeskTableView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Clip the content (the header's fill and hovered rows) to the rounded frame.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void DeskTableView::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, colors.deskSurface());
    p.save();
    p.setClipPath(shape);
    const QRect header = m_header->geometry();
    p.fillRect(QRect(0, 0, width(), header.bottom() + 1), colors.deskSurfaceSubtle());
    p.fillRect(QRect(0, header.bottom(), width(), 1), colors.deskBorderSoft());
    p.restore();
    p.setPen(QPen(colors.deskBorderStrong(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- compact states ----

DeskTableEmptyState::DeskTableEmptyState(const QString &message, NvGlyphId glyph, QWidget *parent)
    : QWidget(parent)
{
    const DeskColors colors(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(12);
    auto *icon = new NvIcon(glyph, this);
    icon->setIconSize(28);
    icon->setColor(QColor::fromRgba(DeskPalette::kDisabledText));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    deskStyleLabel(text, AppTheme::current().labelLarge, colors.deskTextSubtle());
    column->addWidget(text);
    setAccessibleName(message);
}

DeskTableErrorState::DeskTableErrorState(const QString &message, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(8);
    auto *icon = new NvIcon(NvGlyphId::Alert, this);
    icon->setIconSize(26);
    icon->setColor(QColor::fromRgba(DeskPalette::kDangerBright));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    deskStyleLabel(
        text, AppTheme::current().bodyMedium, QColor::fromRgba(DeskPalette::kDangerStrong));
    column->addWidget(text);
    setAccessibleName(message);
}

// ---- header and badges ----

DeskCountBadge::DeskCountBadge(int count, const QString &unit, QWidget *parent)
    : QLabel(PersianNumerals::toPersian(count) + QLatin1Char(' ') + unit, parent)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(7, 2, 7, 2);
    deskStyleLabel(this, AppTheme::current().labelMedium, DeskColors(parent).deskTextSubtle());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DeskCountBadge::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DeskColors(this).deskBorder());
        const double r = std::min(20.0, height() / 2.0);
        p.drawRoundedRect(rect(), r, r);
    }
    QLabel::paintEvent(event);
}

DeskPageHeader::DeskPageHeader(const QString &title,
                               std::optional<QString> subtitle,
                               std::optional<int> count,
                               std::vector<QWidget *> actions,
                               QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *titleLabel = new DeskElidedLabel(title, this);
    deskStyleLabel(titleLabel, theme.titleLarge, colors.deskTextStrong());
    titleRow->addWidget(titleLabel, 0);
    if (count) {
        m_count = new DeskCountBadge(*count, WidgetTexts::kCountUnit, this);
        titleRow->addWidget(m_count, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    if (subtitle) {
        column->addSpacing(4);
        auto *sub = new QLabel(*subtitle, this);
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
        deskStyleLabel(sub, theme.bodyMedium, colors.deskTextSubtle());
        column->addWidget(sub);
    }
    row->addLayout(column, 1);
    if (!actions.empty()) {
        row->addSpacing(16);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->setContentsMargins(0, 2, 0, 0);
        for (QWidget *action : actions)
            buttons->addWidget(action, 0, Qt::AlignTop);
        row->addLayout(buttons);
    }
}

DeskSyncBadge::DeskSyncBadge(const QString &syncState, QWidget *parent)
    : DeskBadge(syncBadgeSpec(syncState, parent), parent)
{}

QString DeskSyncBadge::labelOf(const QString &syncState)
{
    static const QStringList local = {QStringLiteral("dirty"),
                                      QStringLiteral("pending"),
                                      QStringLiteral("pushing"),
                                      QStringLiteral("queued"),
                                      QStringLiteral("failed")};
    static const QStringList review
        = {QStringLiteral("conflicted"), QStringLiteral("conflict"), QStringLiteral("rejected")};
    if (local.contains(syncState))
        return WidgetTexts::kSyncLocal;
    if (review.contains(syncState))
        return WidgetTexts::kSyncReview;
    return WidgetTexts::kSyncClean;
}

}  // namespace navira
