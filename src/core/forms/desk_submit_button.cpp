/*
 * A push button that can swap its label for a turning ring. The label is kept in m_label apart
 * from the button's text, because the text is emptied while busy and has to be put back
 * afterwards. The ring is a plain child outside any layout, so the code centres it itself on each
 * resize and each change of the busy state.
 */
#include "core/forms/desk_submit_button.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"

namespace navira {

DeskSubmitButton::DeskSubmitButton(const QString &text, const char *variant, QWidget *parent)
    : QPushButton(text, parent), m_label(text)
{
    setProperty("deskVariant", variant);
    setCursor(Qt::PointingHandCursor);
    // Enter belongs to the form, which validates before it presses this.
    setAutoDefault(false);
    m_ring = new DeskProgressRing(18, 2, this);
    m_ring->setObjectName(QStringLiteral("deskSubmitBusy"));
    m_ring->hide();
    // The callback uses m_ring and the variant property, so both are set before it is registered.
    deskFollowTheme(this, [this] { colourRing(); });
}

void DeskSubmitButton::colourRing()
{
    // Light on a filled button's colour, muted on an outlined or text button.
    m_ring->setColor(property("deskVariant").toString() == QLatin1String("filled")
                         ? AppTheme::current().primaryOnDark
                         : DeskColors(this).deskTextMuted());
}

void DeskSubmitButton::setBusy(bool busy)
{
    // A repeated call with the same state changes nothing.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : m_label);
    setAccessibleName(m_label);
    colourRing();
    placeRing();
    m_ring->setVisible(busy);
}

// While busy the new label is only stored; setBusy(false) puts it on the button.
void DeskSubmitButton::setLabel(const QString &text)
{
    m_label = text;
    if (!m_busy)
        setText(text);
}

QSize DeskSubmitButton::sizeHint() const
{
    // As wide as with its label, busy or not.
    QSize hint = QPushButton::sizeHint();
    if (m_busy) {
        const int labelWidth = fontMetrics().horizontalAdvance(m_label);
        hint.setWidth(hint.width() + labelWidth);
    }
    return hint;
}

void DeskSubmitButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeRing();
}

void DeskSubmitButton::placeRing()
{
    // A ring 18 wide in a button 120 by 36 goes to x = (120 - 18) / 2 = 51 and y = (36 - 18) / 2 =
    // 9.
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

}  // namespace navira
