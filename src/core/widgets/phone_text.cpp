/*
 * Implements a button that shows a phone number in display form and copies its ASCII form. The
 * constructor settles the text and disables the button when there is no number. A click runs
 * copy(), which sets the copied mark once the clipboard has taken the text and schedules its
 * removal; setJustCopied() then refreshes tooltip, size and drawing. sizeHint() and paintEvent()
 * reckon with the same padding, gap and check size and must change together.
 */
#include "core/widgets/phone_text.h"

#include "core/l10n/phone_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QPainter>
#include <QPointer>
#include <QTextOption>

namespace navira {

namespace {

constexpr int kPhoneCheckSize = 13;
constexpr int kPhoneCheckGap = 4;
constexpr int kPhonePadH = 2;

}  // namespace

PhoneText::PhoneText(const std::optional<QString> &phone,
                     const DeskTextStyle &style,
                     QWidget *parent)
    : QAbstractButton(parent), m_trimmed(phone.value_or(QString()).trimmed()), m_style(style)
{
    // Digits and a leading "+" keep their order whatever the surrounding direction.
    setLayoutDirection(Qt::LeftToRight);
    setFont(style.font());
    // A missing phone and one of white space only both arrive here as an empty string.
    if (m_trimmed.isEmpty()) {
        m_shown = WidgetTexts::kNoPhone;
        setEnabled(false);
        setFocusPolicy(Qt::NoFocus);
    } else {
        m_shown = PhoneFormat::display(m_trimmed);
        setCursor(Qt::PointingHandCursor);
        setToolTip(WidgetTexts::kClickToCopy);
        connect(this, &QAbstractButton::clicked, this, &PhoneText::copy);
    }
    setAccessibleName(m_shown);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A style in the theme's body text keeps the body text of whichever theme is in force.
    if (m_style.color == AppTheme::current().bodyText) {
        deskFollowTheme(this, [this] {
            m_style.color = AppTheme::current().bodyText;
            update();
        });
    }
}

PhoneText::~PhoneText()
{
    // Drops the clearings that copy() scheduled and that are still pending.
    for (TimerId id : m_timers)
        deskTimerSource().cancel(id);
}

void PhoneText::copy()
{
    if (m_trimmed.isEmpty())
        return;
    // If the clipboard refuses the text, no mark appears, so the mark never claims a copy that
    // failed.
    if (!deskClipboard().setText(PhoneFormat::ascii(m_trimmed)))
        return;
    setJustCopied(true);
    // Every click arms its own clearing: the mark goes 1500 ms after the first click even
    // when a second one follows.
    QPointer<PhoneText> self(this);
    // The QPointer turns null when the widget is destroyed, so a late callback does nothing.
    const TimerId id = deskTimerSource().singleShot(kCopiedFor, [self] {
        if (self)
            self->setJustCopied(false);
    });
    m_timers.push_back(id);
    // Forgets timers that have fired, so the list does not grow with every click.
    std::erase_if(m_timers, [](TimerId t) { return !deskTimerSource().isActive(t); });
}

void PhoneText::setJustCopied(bool copied)
{
    // Clearings left over from further clicks find the mark already gone and cause no new layout.
    if (m_justCopied == copied)
        return;
    m_justCopied = copied;
    setToolTip(copied ? WidgetTexts::kCopied : WidgetTexts::kClickToCopy);
    // The mark changes the wanted width by 17 pixels, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize PhoneText::sizeHint() const
{
    const QFontMetrics fm(font());
    // A text 90 pixels wide asks for 94, or 111 with the mark.
    int w = 2 * kPhonePadH + fm.horizontalAdvance(m_shown);
    if (m_justCopied)
        w += kPhoneCheckGap + kPhoneCheckSize;
    return QSize(w, std::max(m_style.lineHeight, kPhoneCheckSize));
}

QSize PhoneText::minimumSizeHint() const
{
    // Lets a tight layout squeeze the number down to 24 pixels; paintEvent() then shrinks the
    // font.
    return QSize(std::min(sizeHint().width(), 24), sizeHint().height());
}

void PhoneText::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.deskHover());
        p.drawRoundedRect(rect(), 4, 4);
    }
    QFont f = font();
    const QFontMetrics fm(f);
    const int checkW = m_justCopied ? kPhoneCheckGap + kPhoneCheckSize : 0;
    const int available = width() - 2 * kPhonePadH - checkW;
    const int natural = fm.horizontalAdvance(m_shown);
    // Integer scaling rounds down: size 14 with 70 of 100 pixels available gives 9. Below 6 the
    // font shrinks no further. At very narrow widths `available` can be zero or negative, and the
    // size is left alone.
    if (natural > available && available > 0) {
        // Bounded: shrink the text to fit rather than cut digits off.
        f.setPixelSize(std::max(6, m_style.pixelSize * available / std::max(1, natural)));
    }
    p.setFont(f);
    // The dash is dimmed; a style without a valid colour falls back to the body text colour.
    p.setPen(isEmptyPhone() ? colors.deskTextDim()
                            : (m_style.color.isValid() ? m_style.color : colors.deskTextBody()));
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    const QRectF textRect(kPhonePadH, 0, available, height());
    p.drawText(textRect, m_shown, option);
    if (m_justCopied) {
        // `natural` is still the width before shrinking, so a shrunk text puts the mark after the
        // available width. At width 111 and text 90 it starts at 96 and ends at 109, leaving the 2
        // pixel padding.
        const double x = kPhonePadH + std::min(natural, available) + kPhoneCheckGap;
        nvPaintGlyph(
            p,
            QRectF(x, (height() - kPhoneCheckSize) / 2.0, kPhoneCheckSize, kPhoneCheckSize),
            nvGlyph(NvGlyphId::Check),
            QColor::fromRgba(DeskPalette::kCopiedCheck));
    }
}

}  // namespace navira
