/*
 * Joins the widget and the scope; the scope, the later base, is destroyed first.
 */
#include "core/screen/desk_screen.h"

namespace navira {

DeskScreen::DeskScreen(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), DeskScreenScope(container)
{}

DeskScreen::~DeskScreen() = default;

}  // namespace navira
