/*
 * Provides the common parts of the appointment dialogs: the frame with title, close button and
 * scrolling body, field captions, choice chips, the footer and the look of text inputs. Size
 * travels upwards: when the body's layout changes, the shell refits the scroll bar and renews its
 * own size hint, so the dialog can grow. Colours are applied by restyle() methods that run at
 * construction and again on palette, style or theme changes. The dialog pushes its state in, such
 * as selection, busy and the primary callback, and the widgets redraw from it.
 */
#include "features/schedule/presentation/appt_dialog_kit.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/nv_host.h"
#include "features/schedule/booking_time_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace navira {

namespace {

// Takes the family and the other traits from the theme's body font and replaces size and weight.
// The weight is on Qt's scale of 1 to 1000, where 400 is normal and 700 bold.
QFont apptFont(int pixelSize, int weight)
{
    QFont font = AppTheme::current().bodyMedium.font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Changes a copy of the widget's own palette, so the roles not named here keep their colours.
void apptColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor apptBlend(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// The filled primary button of the footer: its colour, at 40 % while it has no callback, and
// a spinner in place of the label while busy.
class ApptPrimaryButton : public QAbstractButton
{
public:
    ApptPrimaryButton(const QString &label, const QColor &color, QWidget *parent)
        : QAbstractButton(parent), m_color(color)
    {
        setText(label);
        setAccessibleName(label);
        setFont(apptFont(12, 600));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The 16 px here are repeated in resizeEvent(), which centres the ring; both have to
        // change together.
        m_spinner = new DeskProgressRing(16, 2, this);
        m_spinner->hide();
    }
    // Only swaps label and spinner. Blocking clicks is up to the footer, whose restyle() disables
    // the button as well.
    void setBusy(bool busy)
    {
        m_busy = busy;
        m_spinner->setVisible(busy);
        update();
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    QSize sizeHint() const override
    {
        // Leaves 20 px at each side and 12 px above and below the label. The text is measured
        // while busy too, so the button keeps its width when the spinner takes over.
        return {fontMetrics().horizontalAdvance(text()) + 40, fontMetrics().height() + 24};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // In a button 120 px wide the ring starts at (120 - 16) / 2 = 52.
        m_spinner->move((width() - 16) / 2, (height() - 16) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        const DeskColors colors(this);
        // Set on each paint so that the ring follows the theme without a handler of its own.
        m_spinner->setColor(colors.deskSurface());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = m_color;
        // Scales the alpha the colour already has, so a half transparent colour goes from 0.5 to
        // 0.2 instead of up to 0.4.
        if (!isEnabled())
            background.setAlphaF(background.alphaF() * 0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        if (!m_busy) {
            painter.setPen(colors.deskSurface());
            painter.setFont(font());
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
        if (hasFocus())
            deskPaintFocusRing(painter, QRectF(rect()), 8);
    }

private:
    QColor m_color;
    bool m_busy = false;
    DeskProgressRing *m_spinner = nullptr;
};

// Re-applies the field look when the theme changes; the sheet is only set when it differs, so
// setting it does not come back here for ever.
class ApptInputLook : public QObject
{
public:
    // Being a child of the field, it is deleted with it. The first look is applied here, before
    // the filter is installed on the field.
    ApptInputLook(QLineEdit *field) : QObject(field), m_field(field) { apply(); }

    void apply()
    {
        const DeskColors colors(m_field);
        // Border and padding add up to 12 px in both states, 1 + 11 and 2 + 10, so the text does
        // not jump when the field gets the focus.
        const QString sheet = QStringLiteral(
                                  "QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                  " border-radius: 8px; padding: 11px; font-size: 13px; }"
                                  " QLineEdit:focus { border: 2px solid %4; padding: 10px; }")
                                  .arg(colors.deskSurface().name(),
                                       colors.deskTextStrong().name(),
                                       colors.deskBorderStrong().name(),
                                       kApptTeal.name());
        if (m_field->styleSheet() != sheet)
            m_field->setStyleSheet(sheet);
        QPalette palette = m_field->palette();
        // setPalette() sends another PaletteChange, which leads back into apply(); this comparison
        // ends the round.
        if (palette.color(QPalette::PlaceholderText) != colors.deskTextDim()) {
            palette.setColor(QPalette::PlaceholderText, colors.deskTextDim());
            m_field->setPalette(palette);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
            apply();
        // The event is watched, not consumed, so the field still handles it.
        return false;
    }

private:
    QLineEdit *m_field;
};

}  // namespace

void closeApptDialog(const QWidget *widget)
{
    // A widget outside an overlay route has nothing to close, and the call does nothing.
    if (DeskOverlayRoute *route = DeskOverlayRoute::of(widget))
        route->maybeClose();
}

// ---- ApptDialogShell -----------------------------------------------------------------------

namespace {

// The dialog's scroll area, as tall as its body now is. Qt's own works out its preferred size
// once and keeps it, and caps it at 24 lines: a body that grew later (the line of the move under
// a changed time) stayed under a scroll bar, the save button with it, though the window had room.
class ApptBodyScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Asks the body afresh on each call and measures the height at the width it wants, so wrapped
    // lines are counted in.
    QSize sizeHint() const override
    {
        const QWidget *body = widget();
        if (!body)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const QSize wanted = body->sizeHint();
        return {wanted.width() + frame, heightForWidth(wanted.width() + frame)};
    }
    // Without a body there is no height to derive, and the methods here fall back to Qt's own.
    bool hasHeightForWidth() const override { return widget() != nullptr; }
    // The bar only when the body is taller than the whole room at the whole width. Left to
    // itself, a bar shown while the dialog grew in narrows the body, which then wraps taller and
    // keeps the bar, and the body's last lines, under it, for good.
    void fitBar()
    {
        const QWidget *body = widget();
        if (!body)
            return;
        // The size the view would have without scroll bars, so a bar that happens to be visible
        // does not influence the decision. In a room of 300 px a body of 280 px switches the bar
        // off, while one of 320 px allows it.
        const QSize room = maximumViewportSize();
        const int needed = body->hasHeightForWidth() ? body->heightForWidth(room.width())
                                                     : body->sizeHint().height();
        const Qt::ScrollBarPolicy policy
            = needed > room.height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        // Set only on a change, as this also runs inside resizing and a new policy makes the area
        // lay itself out again.
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
    }

protected:
    bool event(QEvent *event) override
    {
        // Before the frame lays the bar and the view out for the new size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fitBar();
        return QScrollArea::event(event);
    }
    int heightForWidth(int width) const override
    {
        const QWidget *body = widget();
        if (!body)
            return QScrollArea::heightForWidth(width);
        // The body gets the width without the frame, and the frame is added back to its height:
        // with a 1 px frame, 402 px of width measure the body at 400 px and add 2 px to the
        // result.
        const int frame = 2 * frameWidth();
        const int height = body->hasHeightForWidth() ? body->heightForWidth(width - frame)
                                                     : body->sizeHint().height();
        return height + frame;
    }
};

}  // namespace

ApptDialogShell::ApptDialogShell(const QString &title,
                                 const std::optional<QString> &subtitle,
                                 QWidget *body,
                                 double maxWidth,
                                 QWidget *parent)
    : QWidget(parent), m_maxWidth(int(maxWidth)), m_body(body)
{
    // Plain text, here and in the labels below, keeps Qt from reading a title with angle brackets
    // as markup.
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(apptFont(15, 700));
    m_title->setWordWrap(true);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    titles->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new QLabel(*subtitle, this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setFont(apptFont(11, 400));
        m_subtitle->setWordWrap(true);
        titles->addWidget(m_subtitle);
    }
    m_close = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, this);
    m_close->setToolTip(booking_time_texts::kClose);
    m_close->setAccessibleName(booking_time_texts::kClose);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeApptDialog(this); });

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addLayout(titles, 1);
    header->addWidget(hostedGlyphButton(m_close), 0, Qt::AlignTop);

    m_scroll = new ApptBodyScroll(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the view, so its text wraps there; the horizontal bar is off
    // and could not bring wider content into sight.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    if (body) {
        // The scroll area becomes the owner of the body. A null body is allowed and leaves the
        // area empty.
        m_scroll->setWidget(body);
        // The scroll area fills its widget's background by default: the frame's surface shows.
        body->setAutoFillBackground(false);
        // The scroll area keeps a body that grew (a line shown under a changed time) to itself;
        // the frame passes it on, so the dialog grows instead of hiding its buttons under a
        // scroll bar.
        body->installEventFilter(this);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addLayout(header);
    column->addWidget(m_scroll, 1);
    setMaximumWidth(m_maxWidth);
    // Maximum makes the size hint the upper limit: the dialog may become shorter, and then the
    // body scrolls, but it is not stretched beyond its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

QAbstractButton *ApptDialogShell::closeButton() const
{
    return m_close;
}

QString ApptDialogShell::title() const
{
    return m_title->text();
}

// With a maximum width of 480 the inner width is 440 and the title wraps at 400, which leaves 40
// px for the close button. A header of 30, a body of 300 and a footer of 56 then give 20 + 30 + 16
// + 300 + 16 + 56 + 20 = 458. The gaps of 2 and 16 repeat the spacings set in the constructor and
// must change with them.
QSize ApptDialogShell::sizeHint() const
{
    // Only as tall as the content needs: the header, the gap and the whole body.
    const QMargins margins = layout()->contentsMargins();
    const int width = m_maxWidth;
    const int inner = width - margins.left() - margins.right();
    int header = m_title->heightForWidth(inner - 40);
    if (m_subtitle)
        header += 2 + m_subtitle->heightForWidth(inner - 40);
    // A short title still takes 30 px, so the row is not counted lower than that.
    header = std::max(header, 30);
    const int body = m_body ? (m_body->hasHeightForWidth() ? m_body->heightForWidth(inner)
                                                           : m_body->sizeHint().height())
                            : 0;
    const int footer = m_footer ? 16 + m_footer->sizeHint().height() : 0;
    return {width, margins.top() + header + 16 + body + footer + margins.bottom()};
}

// Moves the footer out of the scrolled body to the bottom of the frame, where it stays in sight
// while the body scrolls. Null or the footer already in place changes nothing.
void ApptDialogShell::setFooter(QWidget *footer)
{
    if (!footer || footer == m_footer)
        return;
    // Taken out of its old layout first, so that layout no longer counts or places it.
    if (QWidget *holder = footer->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(footer);
    m_footer = footer;
    footer->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(footer);
    // setParent() hides a widget, so it has to be shown again.
    footer->show();
    updateGeometry();
}

// Starts with the widget itself and goes up, so the nearest shell wins; null when there is none.
ApptDialogShell *ApptDialogShell::of(QWidget *inside)
{
    for (QWidget *up = inside; up; up = up->parentWidget())
        if (auto *shell = qobject_cast<ApptDialogShell *>(up))
            return shell;
    return nullptr;
}

// Has an effect only once inBody sits inside a shell. Before that no parent leads to one and the
// footer stays where it is.
void pinApptDialogFooter(QWidget *inBody, QWidget *footer)
{
    if (ApptDialogShell *shell = ApptDialogShell::of(inBody))
        shell->setFooter(footer);
}

// Paints the rounded surface that shows through the body and the view, both of which have their
// own background fill switched off.
void ApptDialogShell::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.deskSurface());
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

bool ApptDialogShell::eventFilter(QObject *watched, QEvent *event)
{
    // The body asks for a new layout when its content changes. The bar is settled first, because
    // it affects the room of the body; then the scroll area and the shell drop their old size
    // hints, from the inside out.
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        static_cast<ApptBodyScroll *>(m_scroll)->fitBar();
        m_scroll->updateGeometry();
        updateGeometry();
    }
    // The base answer lets the request go on to the body, which still has to lay itself out.
    return QWidget::eventFilter(watched, event);
}

void ApptDialogShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->verticalScrollBar()->setSingleStep(24);
}

// Sets colours on the children, whose palette events go to them and not to this widget's
// changeEvent(), so the two do not call each other in a circle.
void ApptDialogShell::restyle()
{
    const DeskColors colors(this);
    apptColor(m_title, colors.deskTextStrong());
    if (m_subtitle)
        apptColor(m_subtitle, colors.deskTextMuted());
    m_close->setColor(colors.deskTextMuted());
    update();
}

void ApptDialogShell::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- ApptFieldLabel ------------------------------------------------------------------------

ApptFieldLabel::ApptFieldLabel(const QString &caption,
                               bool required,
                               bool optional,
                               QWidget *parent)
    : QWidget(parent), m_required(required)
{
    m_caption = new QLabel(caption, this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(apptFont(12, 600));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(0);
    row->addWidget(m_caption);
    // Required wins if both flags are set. With neither there is no mark, and m_mark stays null
    // for the checks in text() and restyle().
    if (required || optional) {
        m_mark = new QLabel(required ? QStringLiteral(" *") : booking_time_texts::kOptional, this);
        m_mark->setTextFormat(Qt::PlainText);
        m_mark->setFont(apptFont(12, required ? 600 : 400));
        row->addWidget(m_mark);
    }
    row->addStretch(1);
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

QString ApptFieldLabel::text() const
{
    // The mark belongs to the text: a required caption "Name" reads as "Name *".
    return m_caption->text() + (m_mark ? m_mark->text() : QString());
}

void ApptFieldLabel::restyle()
{
    const DeskColors colors(this);
    apptColor(m_caption, colors.deskTextLabel());
    if (m_mark)
        apptColor(m_mark, m_required ? colors.deskDanger() : colors.deskTextDim());
}

void ApptFieldLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        restyle();
}

// ---- ApptChoiceChip ------------------------------------------------------------------------

ApptChoiceChip::ApptChoiceChip(const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_blend(selected ? 1 : 0)
{
    setText(label);
    setAccessibleName(label);
    // Qt toggles a checkable button on each click before the dialog has decided anything;
    // paintEvent() puts the state back to m_selected.
    setCheckable(true);
    setChecked(selected);
    setFont(apptFont(11, 600));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Each step of the animation stores how far the chip is between unselected, 0, and selected,
    // 1, and repaints it.
    m_animation = std::make_unique<DeskAnimation>([this](double value) {
        m_blend = value;
        update();
    });
    m_animation->setDurationMs(DeskMotionX::deskDurationMs(200));
}

ApptChoiceChip::~ApptChoiceChip() = default;

void ApptChoiceChip::setSelected(bool selected)
{
    // Done even when the selection stays the same, because a tap may have toggled the checked
    // state in the meantime.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Starts from the present blend, so a change halfway turns round without a jump: a chip at 0.6
    // that is deselected fades from 0.6 back to 0.
    if (selected)
        m_animation->forward(m_blend);
    else
        m_animation->reverse(m_blend);
}

QSize ApptChoiceChip::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 24, fontMetrics().height() + 16};
}

void ApptChoiceChip::paintEvent(QPaintEvent *)
{
    // The chip only reports a tap; its selection is what the dialog last set.
    if (isChecked() != m_selected)
        const_cast<ApptChoiceChip *>(this)->setChecked(m_selected);
    const DeskColors colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Background and label blend by the same value, so the label turns light as the chip fills
    // with teal.
    painter.setBrush(apptBlend(colors.deskSurfaceSubtle(), kApptTeal, m_blend));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(apptBlend(colors.deskTextSubtle(), colors.deskSurface(), m_blend));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus())
        deskPaintFocusRing(painter, QRectF(rect()), 8);
}

// ---- ApptDialogFooter ----------------------------------------------------------------------

ApptDialogFooter::ApptDialogFooter(const QString &primaryLabel,
                                   std::function<void()> onPrimary,
                                   const QColor &primaryColor,
                                   const QString &cancelLabel,
                                   bool busy,
                                   QWidget *parent)
    : QWidget(parent), m_color(primaryColor)
{
    // An empty cancel label falls back to the standard text. The button has no glyph, only its
    // label.
    auto *cancel = new DeskGlyphButton(
        std::nullopt, cancelLabel.isEmpty() ? booking_time_texts::kCancel : cancelLabel, 0, this);
    cancel->setTextStyle(deskStyleAt(AppTheme::current().labelLarge, 12, 600));
    cancel->setAccessibleName(cancel->label());
    cancel->setCursor(Qt::PointingHandCursor);
    m_cancel = cancel;
    m_primary = new ApptPrimaryButton(primaryLabel, primaryColor, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(hostedGlyphButton(cancel));
    row->addWidget(m_primary);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeApptDialog(this); });
    // Reads the callback and the busy flag at the time of the click, so setPrimary() and setBusy()
    // work without a new connection.
    connect(m_primary, &QAbstractButton::clicked, this, [this] {
        if (m_onPrimary && !m_busy)
            m_onPrimary();
    });
    // Both must be stored before restyle(), which derives the enabled state from them.
    m_onPrimary = std::move(onPrimary);
    m_busy = busy;
    restyle();
    // The style sheet puts back the first palettes after a live switch: restyle once more then.
    deskFollowTheme(this, [this] { restyle(); });
}

// Delegates with the tone's colour as it is now. During that constructor m_tone is still null, so
// its restyle() leaves the colour passed in alone.
ApptDialogFooter::ApptDialogFooter(const QString &primaryLabel,
                                   std::function<void()> onPrimary,
                                   QColor (DeskColors::*tone)() const,
                                   const QString &cancelLabel,
                                   bool busy,
                                   QWidget *parent)
    : ApptDialogFooter(
        primaryLabel, std::move(onPrimary), (DeskColors(parent).*tone)(), cancelLabel, busy, parent)
{
    // From here on restyle() asks the theme for the colour again, so it follows a switch; a footer
    // made with a fixed colour keeps that one.
    m_tone = tone;
}

void ApptDialogFooter::setPrimary(std::function<void()> onPrimary)
{
    // An empty function is allowed and disables the primary button, for instance while the input
    // is incomplete.
    m_onPrimary = std::move(onPrimary);
    restyle();
}

void ApptDialogFooter::setBusy(bool busy)
{
    m_busy = busy;
    restyle();
}

// Derives the whole state from m_onPrimary, m_busy and m_tone. With a callback and not busy both
// buttons work; without one only cancel does; while busy neither does and the spinner shows.
void ApptDialogFooter::restyle()
{
    const DeskColors colors(this);
    // The casts here hold because the constructor stores exactly these types behind the two base
    // pointers.
    static_cast<DeskGlyphButton *>(m_cancel)->setColor(colors.deskTextSubtle());
    m_cancel->setEnabled(!m_busy);
    m_primary->setEnabled(bool(m_onPrimary) && !m_busy);
    static_cast<ApptPrimaryButton *>(m_primary)->setBusy(m_busy);
    if (m_tone)
        static_cast<ApptPrimaryButton *>(m_primary)->setColor((colors.*m_tone)());
}

void apptInputDecoration(QLineEdit *field, const QString &hint)
{
    field->setPlaceholderText(hint);
    // Once per field: a second call only changes the hint.
    if (!field->property("apptInputLook").toBool()) {
        // The mark is kept on the field itself, so it lasts as long as the filter, which is the
        // field's child.
        field->setProperty("apptInputLook", true);
        field->installEventFilter(new ApptInputLook(field));
    }
}

}  // namespace navira
