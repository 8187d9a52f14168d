#pragma once

// Dialogs and side panels are layers inside the main window, above every page: one overlay
// host per top-level window stacks them, so that a single call can close them all.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace navira {

class DeskAnimation;
class DeskGlyphButton;
class DeskOverlayHost;

// What a closed route answered: an invalid QVariant means no value (cancelled, dismissed or
// refused).
struct DeskRouteOutcome
{
    bool done = false;
    QVariant result;
    std::vector<std::coroutine_handle<>> waiters{};
    std::vector<std::function<void(const QVariant &)>> callbacks{};
};

// Awaits the result of one route.
struct DeskRouteAwaiter
{
    std::shared_ptr<DeskRouteOutcome> outcome;
    bool await_ready() const noexcept { return !outcome || outcome->done; }
    void await_suspend(std::coroutine_handle<> handle) { outcome->waiters.push_back(handle); }
    QVariant await_resume() const { return outcome ? outcome->result : QVariant(); }
};

// One dialog or side panel: its barrier over the window and its page.
class DeskOverlayRoute : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { dialog, panel };

    struct Style
    {
        Kind kind = Kind::dialog;
        QColor barrier;
        int forwardMs = 420;
        int reverseMs = 240;
        int panelWidth = 576;
        QString barrierLabel;
        // A dialog's place between the top (-1) and the bottom (1) of the room left around it,
        // and the scale it grows from on entry (and shrinks to on exit).
        double verticalAlignment = 0;
        double enterScale = 0.97;
    };

    DeskOverlayRoute(QWidget *page, Style style, DeskOverlayHost *host);
    ~DeskOverlayRoute() override;

    // The route that `widget` is shown in, if any.
    static DeskOverlayRoute *of(const QWidget *widget);

    Kind kind() const { return m_style.kind; }
    QWidget *page() const { return m_page; }
    bool isClosed() const { return m_outcome->done; }
    // 0 (hidden) to 1 (in place), before easing.
    double progress() const;

    // Closes with `result` (none by default): the result is delivered at once, then the route
    // leaves with its exit animation. A second call does nothing.
    void close(const QVariant &result = {});
    // A close asked by the user (barrier, Esc, a close button): refused while the guard says no.
    void maybeClose();
    void setCloseGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    // A route the lock's bar refused (DeskOverlayHost::refuses): answered none at once, never
    // shown, deleted with its page.
    void refuseUnseen();

    // Runs `callback` with the result when the route closes (at once when already closed).
    void onClosed(std::function<void(const QVariant &)> callback);
    DeskRouteAwaiter result() const { return {m_outcome}; }

    // The page's place in the route at the current progress.
    QRect pageGeometry() const;

    // The widget that had the keyboard when the route opened; it takes it back when the route
    // closes (see deskReturnFocus).
    QWidget *opener() const { return m_opener; }
    // Puts the keyboard inside the page: on the widget marked to start with (markDeskInitialFocus)
    // when it has one, else on its default button, else on its first widget that takes the
    // focus, else on the route itself.
    void focusPage();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyProgress();
    QRect restingPageGeometry() const;
    // Hands the keyboard back when the route closes with the focus inside it.
    void returnFocus();
    // Enter or Return that no widget took: the focused button, else the default button.
    bool pressDefault();

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_opener;
    bool m_openerByKeyboard = false;
    Style m_style;
    std::shared_ptr<DeskRouteOutcome> m_outcome = std::make_shared<DeskRouteOutcome>();
    std::unique_ptr<DeskAnimation> m_animation;
    std::function<bool()> m_guard;
    bool m_entered = false;
};

// The layer of a top-level window that holds its routes, topmost last.
class DeskOverlayHost : public QWidget
{
    Q_OBJECT
public:
    // The host of `context`'s window, made on first use.
    static DeskOverlayHost *of(QWidget *context);
    static DeskOverlayHost *find(const QWidget *context);

    std::vector<DeskOverlayRoute *> routes() const;
    // Open (not closing) routes only.
    std::vector<DeskOverlayRoute *> openRoutes() const;
    void push(DeskOverlayRoute *route);

    // The bar of a locked desk (barDeskOverlays): whether a route opened over `context` is
    // refused now.
    bool refuses(const QWidget *context) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DeskOverlayHost(QWidget *window);
    // The keyboard stays inside the topmost open route: focus that lands beneath it (a page's
    // widget taking it back after a menu, a toast) goes back into the route.
    void keepFocusInside(QWidget *now);
    void updateVisibility();
    friend class DeskOverlayRoute;
    friend void barDeskOverlays(QWidget *, QWidget *);
    friend void liftDeskOverlayBar(QWidget *);

    bool m_barred = false;
    QPointer<QWidget> m_openInside;
};

// Opens `content` as a centred modal dialog over `context`'s window. The barrier is black at
// 54 % unless given.
DeskOverlayRoute *pushDeskDialog(QWidget *context,
                                 QWidget *content,
                                 std::optional<QColor> barrierColor = std::nullopt);
QCoro::Task<QVariant> showDeskDialog(QWidget *context,
                                     QWidget *content,
                                     std::optional<QColor> barrierColor = std::nullopt);

struct DeskSlideoverOptions
{
    std::optional<QString> subtitle{};
    int width = 576;
    QWidget *footer = nullptr;
};

// Opens a side panel docked to the right edge of `context`'s window. At most two are open at
// once: a third is refused with the error toast "اول پنل باز را ببندید" and gives nullptr (its
// body and footer are deleted).
DeskOverlayRoute *pushDeskSlideover(QWidget *context,
                                    QWidget *body,
                                    const QString &title,
                                    DeskSlideoverOptions options = {});
QCoro::Task<QVariant> showDeskSlideover(QWidget *context,
                                        QWidget *body,
                                        const QString &title,
                                        DeskSlideoverOptions options = {});

// Side panels open in the process.
int deskOpenPanelCount();

// The holder of the window's routed page: the shell marks it with this property. When an overlay
// closes, the keyboard goes back to the widget that opened it when that one is inside another
// open overlay, or inside the page and either takes keys itself (a field, a grid, a list) or is a
// button the keyboard had reached (Tab). Otherwise (a button clicked, the sidebar or the top bar,
// an opener gone) it goes to the page itself, so that the page's keys (Left, Right, Home) work at
// once.
inline constexpr const char *kDeskWorkspaceProperty = "deskWorkspace";
// Gives the keyboard back after an overlay of `window` closed, as said above; `openerByKeyboard`:
// the keyboard (Tab, a shortcut) had brought the focus to the opener.
void deskReturnFocus(QWidget *window, QWidget *opener, bool openerByKeyboard);

// Starts noting how the keyboard comes to each widget (see deskReturnFocus); the desk's first
// window does this when it is made. Later calls change nothing.
void deskWatchFocusArrivals();

// Makes `button` the default button of the dialog or panel it is shown in: Enter or Return that
// the focused widget does not take presses it (a focused button is pressed itself, unless it is a
// choice such as a chip or a switch, which Space sets), and it has the focus when the overlay
// opens. Every confirmation has one.
void markDeskDefaultButton(QAbstractButton *button);
// Takes the mark away again: Enter no longer presses `button` (a confirmation that turned into
// a warning hands Enter to its cancel button).
void unmarkDeskDefaultButton(QAbstractButton *button);
// Makes `widget` the one that has the focus when the dialog or panel it is shown in opens, ahead
// of the default button, while it is visible and enabled: the field a form starts with.
void markDeskInitialFocus(QWidget *widget);
// The visible, enabled default button inside `page`, if any.
QAbstractButton *deskDefaultButton(const QWidget *page);

// Closes every open dialog, side panel and the command palette (which opens as a dialog) of
// `context`'s window, each without a result. The lock screen calls this when the desk locks, so
// nothing that was open stays readable behind it. Returns how many were closed.
int closeAllDeskOverlays(QWidget *context);

// While the desk is locked nothing may open behind or over the lock page, also what was asked
// for before the lock and comes only now (a panel whose record was still loading): every dialog
// and side panel of `context`'s window is refused unseen, answering none as if dismissed, unless
// it opens over a widget inside `openInside` (the lock page's own questions). A second call
// changes what may open; liftDeskOverlayBar ends the bar.
void barDeskOverlays(QWidget *context, QWidget *openInside);
void liftDeskOverlayBar(QWidget *context);

// The body of a side panel: header with title, subtitle and close button, a scrolling body and
// an optional fixed footer.
class DeskSlideoverPanel : public QWidget
{
    Q_OBJECT
public:
    DeskSlideoverPanel(const QString &title,
                       const std::optional<QString> &subtitle,
                       QWidget *body,
                       QWidget *footer,
                       QWidget *parent = nullptr);

    DeskGlyphButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeskGlyphButton *m_close = nullptr;
};

// The entrance of content that is shown or changes: it fades in and rises 8 px into place over
// 320 ms, again whenever the trigger changes.
class DeskEnter : public QWidget
{
    Q_OBJECT
public:
    explicit DeskEnter(QWidget *child,
                       const std::optional<QString> &trigger = std::nullopt,
                       QWidget *parent = nullptr);
    ~DeskEnter() override;

    void setTrigger(const std::optional<QString> &trigger);
    double progress() const;
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restart();
    void place();

    QPointer<QWidget> m_child;
    std::optional<QString> m_trigger;
    std::unique_ptr<DeskAnimation> m_animation;
};

}  // namespace navira
