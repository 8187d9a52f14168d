/*
 * Fills a widget with a rounded, bordered card in its theme's colours; call it from that widget's
 * paintEvent(), where Qt allows painting on it.
 */
#include "features/front_desk/presentation/workspace/popover_surface.h"

#include "core/theme/desk_colors.h"

#include <QPainter>
#include <QWidget>

namespace navira {

void paintPopoverSurface(QWidget *content)
{
    const DeskColors colors(content);
    QPainter p(content);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.deskBorder(), 1));
    p.setBrush(colors.deskSurface());
    p.drawRoundedRect(QRectF(content->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace navira
