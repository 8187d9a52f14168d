/*
 * Ties a screen's guarantees to the overlay that shows it. Opening pushes the route first and then
 * attaches to it; a page pushed some other way attaches when it is first shown. The route's
 * closing then ends the scope shared with the base class, while the awaiting variants simply pass
 * on the route's result.
 */
#include "core/screen/desk_overlay_screen.h"

#include "core/theme/desk_colors.h"

#include <QPainter>
#include <QPointer>

namespace navira {

DeskOverlayScreen::DeskOverlayScreen(state::ProviderContainer &container, QWidget *parent)
    : DeskScreen(container, parent)
{}

DeskOverlayRoute *DeskOverlayScreen::openDialog(QWidget *context,
                                                std::optional<QColor> barrierColor)
{
    DeskOverlayRoute *opened = pushDeskDialog(context, this, barrierColor);
    attach(opened);
    return opened;
}

DeskOverlayRoute *DeskOverlayScreen::openPanel(QWidget *context,
                                               const QString &title,
                                               DeskSlideoverOptions options)
{
    DeskOverlayRoute *opened = pushDeskSlideover(context, this, title, std::move(options));
    // A refused panel has already deleted this object, so not even attach may be called then.
    if (opened)
        attach(opened);
    return opened;
}

QCoro::Task<QVariant> DeskOverlayScreen::showDialog(QWidget *context,
                                                    std::optional<QColor> barrierColor)
{
    DeskOverlayRoute *opened = openDialog(context, barrierColor);
    // Nothing after the await touches the page, which may be gone by the time the answer arrives.
    co_return co_await opened->result();
}

QCoro::Task<QVariant> DeskOverlayScreen::showPanel(QWidget *context,
                                                   const QString &title,
                                                   DeskSlideoverOptions options)
{
    DeskOverlayRoute *opened = openPanel(context, title, std::move(options));
    if (!opened)
        co_return QVariant();
    co_return co_await opened->result();
}

void DeskOverlayScreen::closeOverlay(const QVariant &result)
{
    if (DeskOverlayRoute *current = route())
        current->close(result);
}

void DeskOverlayScreen::attach(DeskOverlayRoute *opened)
{
    // Opening and showing can both arrive here, and the first route wins. A null route leaves the
    // flag unset, so a later show can still attach.
    if (m_attached || !opened)
        return;
    m_attached = true;
    // The route outlives its page only by its exit animation, and the page may go first: the
    // callback checks.
    opened->onClosed([self = QPointer<DeskOverlayScreen>(this)](const QVariant &) {
        if (self)
            self->end();
    });
}

void DeskOverlayScreen::showEvent(QShowEvent *event)
{
    // Pushed by the overlay functions directly rather than through openDialog or openPanel.
    attach(route());
    DeskScreen::showEvent(event);
}

void DeskOverlayScreen::paintEvent(QPaintEvent *event)
{
    const DeskOverlayRoute *current = route();
    // The card is drawn only when this widget is itself the page of a dialog; in a panel, or
    // without a route, the base paints.
    if (!current || current->kind() != DeskOverlayRoute::Kind::dialog || current->page() != this) {
        DeskScreen::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DeskColors(this).deskSurface());
    p.drawRoundedRect(rect(), 14, 14);
}

}  // namespace navira
