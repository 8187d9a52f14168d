#pragma once

class QWidget;

namespace navira {

// The card a toolbar popover's content sits on: the surface colour with a thin border.
void paintPopoverSurface(QWidget *content);

}  // namespace navira
