#pragma once

#include "core/screen/desk_screen.h"
#include "core/widgets/desk_overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QVariant>

#include <optional>

namespace navira {

// The base of a dialog's or a side panel's content: a screen (listen, watchTables, run with its
// failure toast) whose guarantees end when its overlay closes, however it closes (its own
// answer, Esc, the barrier, the lock closing every overlay). The exit animation still shows it
// for a moment then; nothing started before reaches it any more. As a dialog it draws the card
// it sits on.
class DeskOverlayScreen : public DeskScreen
{
    Q_OBJECT

public:
    explicit DeskOverlayScreen(state::ProviderContainer &container, QWidget *parent = nullptr);

    // Opens this as a centred modal dialog over `context`'s window.
    DeskOverlayRoute *openDialog(QWidget *context, std::optional<QColor> barrierColor = {});
    // Opens this as the body of a side panel; nullptr (and this deleted) when two are open.
    DeskOverlayRoute *openPanel(QWidget *context,
                                const QString &title,
                                DeskSlideoverOptions options = {});
    // The same, awaiting the answer (an invalid QVariant when closed without one).
    QCoro::Task<QVariant> showDialog(QWidget *context, std::optional<QColor> barrierColor = {});
    QCoro::Task<QVariant> showPanel(QWidget *context,
                                    const QString &title,
                                    DeskSlideoverOptions options = {});

    DeskOverlayRoute *route() const { return DeskOverlayRoute::of(this); }
    // Closing or closed: its work no longer reaches it.
    bool isClosed() const { return hasEnded(); }
    // Closes its overlay with `result` (none by default).
    void closeOverlay(const QVariant &result = {});

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Ends the guarantees when `route` closes; once.
    void attach(DeskOverlayRoute *route);

    bool m_attached = false;
};

}  // namespace navira
