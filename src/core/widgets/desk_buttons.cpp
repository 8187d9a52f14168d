/*
 * Builds the desk's buttons and keeps widget colours in step with a live switch between light and
 * dark. The restyling helpers rest on deskFollowTheme(), which attaches an event filter to the
 * widget and runs a callback when its darkness changes. Labels go one step further: a small child
 * object remembers the last style and tone, so repeated restyling needs one follower only. The two
 * painted buttons hold their colours as members and stop following the theme's primary as soon as
 * an owner gives them a colour.
 */
#include "core/widgets/desk_buttons.h"

#include "core/theme/desk_colors.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPushButton>

namespace navira {

void deskPaintFocusRing(QPainter &p, const QRectF &area, double radius)
{
    // The pen and the empty brush stay on the painter, so a caller sets its own again before it
    // draws on.
    p.setPen(QPen(AppTheme::current().scheme.primary, 2));
    p.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path is moved in by half of the 2 px width. In an area 100
    // px wide it runs from 1 to 99 and the ring covers the outermost 2 px on each side.
    p.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius, radius);
}

// Works on its own copy, so a style of the theme can be passed in without changing it. Without a
// weight, the style's own weight stays.
DeskTextStyle deskStyleAt(DeskTextStyle style, int pixelSize, std::optional<int> weight)
{
    style.pixelSize = pixelSize;
    if (weight)
        style.weight = *weight;
    return style;
}

namespace {

// Watches its widget for the restyle that a theme switch sends every widget. The colours are
// given again at once and once more when the event loop next turns: the style sheet polishes
// every widget again after the switch, which puts back the palettes its labels had when first
// polished.
class DeskThemeFollower : public QObject
{
public:
    // The widget is the parent, so the follower and its callback go when the widget goes. The
    // darkness at this moment is what later events are compared with.
    DeskThemeFollower(QWidget *widget, std::function<void()> restyle)
        : QObject(widget)
        , m_widget(widget)
        , m_restyle(std::move(restyle))
        , m_dark(isDarkMode(widget))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A switch can show up as any of these events, and several may arrive for one switch; the
        // comparison below lets just the first through.
        if (watched == m_widget
            && (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange
                || type == QEvent::StyleChange)) {
            const bool dark = isDarkMode(m_widget);
            if (dark != m_dark) {
                // Stored before the callback runs: a callback that sets a palette or a style sheet
                // sends this widget another change event, which must find nothing new or it would
                // recurse.
                m_dark = dark;
                m_restyle();
                // With the follower as context, the queued call is dropped if the widget is
                // destroyed before the event loop turns.
                QMetaObject::invokeMethod(
                    this, [this] { m_restyle(); }, Qt::QueuedConnection);
            }
        }
        // The event is only observed; the widget must still handle it.
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void()> m_restyle;
    bool m_dark;
};

}  // namespace

void deskFollowTheme(QWidget *widget, std::function<void()> restyle)
{
    // Owned by the widget through the parent link. Each call adds one more follower, which stays
    // until the widget is destroyed.
    new DeskThemeFollower(widget, std::move(restyle));
}

void deskAccentCheckedChip(QPushButton *chip)
{
    // Reads the colours at each run, so the same closure serves the first styling and every later
    // switch. The accent fills both the background and the border.
    const auto style = [chip] {
        const DeskColors colors(chip);
        chip->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: %2;"
                                           " border-color: %1; }")
                                .arg(colors.deskAccent().name(), colors.deskSurface().name()));
    };
    style();
    deskFollowTheme(chip, style);
}

void deskSetIconTone(NvIcon *icon, DeskTone tone)
{
    // A tone is a pointer to a member function of DeskColors. Calling it on a fresh DeskColors
    // gives the colour of the theme in force, so the tone is kept rather than the colour. It must
    // not be null here.
    icon->setColor((DeskColors(icon).*tone)());
    deskFollowTheme(icon, [icon, tone] { icon->setColor((DeskColors(icon).*tone)()); });
}

void deskFillInTone(QWidget *widget, DeskTone tone)
{
    // Without this a plain child widget does not paint its Window colour at all.
    widget->setAutoFillBackground(true);
    const auto fill = [widget, tone] {
        // Starts from the widget's present palette so that its other roles are kept.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, (DeskColors(widget).*tone)());
        widget->setPalette(palette);
    };
    fill();
    deskFollowTheme(widget, fill);
}

namespace {

void applyLabelStyle(QLabel *label, const DeskTextStyle &style, const QColor &color)
{
    // Desk labels show data and server texts: never read as markup.
    label->setTextFormat(Qt::PlainText);
    // The caller's style is shared and constant, so the colour goes into a copy.
    DeskTextStyle s = style;
    s.color = color;
    s.applyTo(label);
}

// The style and tone a label was last given; one per label, so a label restyled as its content
// changes keeps one follower, and the last style given wins after a switch.
class DeskLabelTone : public QObject
{
public:
    explicit DeskLabelTone(QLabel *label) : QObject(label), m_label(label)
    {
        setObjectName(kName);
        // The follower is made once, here, and reads the members when it runs, so set() alone
        // changes what a switch applies. With a null tone it does nothing and the label keeps its
        // outright colour.
        deskFollowTheme(label, [this] {
            if (m_tone)
                applyLabelStyle(m_label, m_style, (DeskColors(m_label).*m_tone)());
        });
    }

    // Gives null for a label that never had a tone. The cast relies on the name, so no other
    // direct child of a label may carry it.
    static DeskLabelTone *of(QLabel *label)
    {
        // Found by name: the class has no meta-object of its own for a typed search.
        return static_cast<DeskLabelTone *>(
            label->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly));
    }

    void set(const DeskTextStyle &style, DeskTone tone)
    {
        // Only remembers the values; the caller applies them to the label itself.
        m_style = style;
        m_tone = tone;
    }

private:
    static constexpr QLatin1StringView kName{"deskLabelTone"};
    QLabel *m_label;
    DeskTextStyle m_style;
    DeskTone m_tone = nullptr;
};

}  // namespace

void deskStyleLabel(QLabel *label, const DeskTextStyle &style, const QColor &color)
{
    // A colour given outright is the owner's to keep: a tone given before no longer applies.
    if (DeskLabelTone *toned = DeskLabelTone::of(label))
        toned->set(style, nullptr);
    applyLabelStyle(label, style, color);
}

QLabel *deskPlainLabel(const QString &text,
                       const DeskTextStyle &style,
                       const QColor &color,
                       QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    deskStyleLabel(label, style, color);
    return label;
}

void deskStyleLabel(QLabel *label, const DeskTextStyle &style, DeskTone tone)
{
    // Reuses the label's record if there is one. A label toned ten times still has one follower,
    // holding the tenth style.
    DeskLabelTone *toned = DeskLabelTone::of(label);
    if (!toned)
        toned = new DeskLabelTone(label);
    toned->set(style, tone);
    applyLabelStyle(label, style, (DeskColors(label).*tone)());
}

QLabel *deskPlainLabel(const QString &text,
                       const DeskTextStyle &style,
                       DeskTone tone,
                       QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    deskStyleLabel(label, style, tone);
    return label;
}

DeskFilledButton::DeskFilledButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    const AppThemeData &theme = AppTheme::current();
    m_background = theme.scheme.primary;
    m_foreground = theme.primaryOnDark;
    setFont(theme.labelLarge.font());
    // Until its owner gives it colours, the button is in the theme's primary, which follows a
    // live switch.
    deskFollowTheme(this, [this] {
        if (!m_themePrimary)
            return;
        m_background = AppTheme::current().scheme.primary;
        m_foreground = AppTheme::current().primaryOnDark;
        update();
    });
}

void DeskFilledButton::setColors(const QColor &background, const QColor &foreground)
{
    // From here on the follower returns early, so an owner whose colours depend on the theme must
    // call this again after a switch, as the confirm dialog does.
    m_themePrimary = false;
    m_background = background;
    m_foreground = foreground;
    update();
}

void DeskFilledButton::setPadding(int horizontal, int vertical)
{
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

QSize DeskFilledButton::sizeHint() const
{
    // Text plus padding on both sides. With the default padding of 16 and 8, a label 60 px wide on
    // a 20 px line asks for 92 by 36.
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 2 * m_padH,
                 AppTheme::current().labelLarge.lineHeight + 2 * m_padV);
}

void DeskFilledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int radius = AppTheme::current().radius;
    QColor bg = m_background;
    // Pressed wins over hovered, as a pressed button is normally under the pointer too. On hover
    // the fill moves lighter in dark mode and darker in light mode.
    if (isDown())
        bg = bg.darker(112);
    else if (underMouse())
        bg = isDarkMode(this) ? bg.lighter(110) : bg.darker(106);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(rect(), radius, radius);
    if (hasFocus())
        deskPaintFocusRing(p, rect(), AppTheme::current().radius);
    // Set after the focus ring, which leaves its own pen on the painter.
    p.setPen(m_foreground);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

DeskGlyphButton::DeskGlyphButton(std::optional<NvGlyphId> glyph,
                                 const QString &text,
                                 double glyphSize,
                                 QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    if (glyph) {
        m_icon = new NvIcon(*glyph, this);
        m_icon->setIconSize(glyphSize);
        // The glyph and the label let the mouse through, so hovering and clicking on them count
        // for the button.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_icon);
    }
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    // These calls use m_label, so they come after it is made. The text goes in before the font and
    // colour, which do not depend on it.
    setLabel(text);
    setTextStyle(AppTheme::current().labelLarge);
    applyColor(AppTheme::current().scheme.primary);
    deskFollowTheme(this, [this] {
        // A tone comes first, then the theme's primary; a colour given outright matches neither
        // branch and is left alone.
        if (m_tone)
            applyColor((DeskColors(this).*m_tone)());
        else if (m_themePrimary)
            applyColor(AppTheme::current().scheme.primary);
    });
}

void DeskGlyphButton::setGlyph(NvGlyphId glyph)
{
    // A button made without a glyph has no icon to change, and none is created here.
    if (m_icon)
        m_icon->setGlyph(glyph);
}

void DeskGlyphButton::setLabel(const QString &text)
{
    // The button's own text is what label() returns, while the child label is what is seen. An
    // empty text hides the child, so the layout gives it no room beside the glyph.
    setText(text);
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    setAccessibleName(text);
}

void DeskGlyphButton::setColor(const QColor &color)
{
    m_themePrimary = false;
    // Forgets an earlier tone, which would otherwise replace this colour at the next switch.
    m_tone = nullptr;
    applyColor(color);
}

void DeskGlyphButton::setTone(DeskTone tone)
{
    m_themePrimary = false;
    m_tone = tone;
    applyColor((DeskColors(this).*tone)());
}

void DeskGlyphButton::applyColor(const QColor &color)
{
    m_color = color;
    if (m_icon)
        m_icon->setColor(color);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    m_label->setPalette(pal);
}

void DeskGlyphButton::setTextStyle(const DeskTextStyle &style)
{
    // Only the font is taken; a colour in the style is ignored, since applyColor() decides it.
    m_label->setFont(style.font());
}

void DeskGlyphButton::paintEvent(QPaintEvent *)
{
    // Draws just the hover fill and the focus ring. The glyph and label are child widgets, painted
    // afterwards and so on top.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        const DeskColors colors(this);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskHover());
        const int radius = AppTheme::current().radius;
        p.drawRoundedRect(rect(), radius, radius);
    }
    if (hasFocus())
        deskPaintFocusRing(p, rect(), AppTheme::current().radius);
}

QPushButton *deskButton(const QString &text, DeskButtonKind kind, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    switch (kind) {
        case DeskButtonKind::filled:
            // The style sheet tells the kinds apart by this property, so it is set here, before
            // the button is first shown.
            button->setProperty("deskVariant", "filled");
            break;
        case DeskButtonKind::outlined:
            button->setProperty("deskVariant", "outlined");
            break;
        case DeskButtonKind::text:
            button->setProperty("deskVariant", "text");
            break;
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

NvHost *hostedGlyphButton(QAbstractButton *button)
{
    return new NvHost(button);
}

}  // namespace navira
