#pragma once

#include "core/screen/desk_screen_scope.h"

#include <QWidget>

namespace navira {

// The base of every page: a widget with the guarantees of DeskScreenScope (subscriptions that
// end with it, work that reaches it only while it exists, failures as error toasts). Dialogs and
// side panels derive from DeskOverlayScreen, which adds their closing.
class DeskScreen : public QWidget, protected DeskScreenScope
{
    Q_OBJECT

public:
    explicit DeskScreen(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~DeskScreen() override;

    using DeskScreenScope::container;
};

}  // namespace navira
