/*
 * Shows modal dialogs and side panels over a window, and moves the keyboard into them and back. A
 * window gets one DeskOverlayHost, made on demand, whose DeskOverlayRoute children form the stack,
 * the last open one on top. A route adopts its page, animates it in on its first resize, and on
 * close() answers its callbacks, then its awaiting coroutines, before it returns the focus and
 * animates out. The panel count and the last focus arrival are shared by the whole process.
 * DeskEnter, at the end, is a separate entrance animation for page content.
 */
#include "core/widgets/desk_overlay.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace {

const char *const kOverlayHostName = "deskOverlayHost";
const char *const kDefaultButtonProperty = "deskDefaultButton";
const char *const kInitialFocusProperty = "deskInitialFocus";

// Set while a route is destroyed with its window: nothing is left to hand the keyboard to.
bool &overlayRouteDestroying()
{
    static bool destroying = false;
    return destroying;
}

// How the keyboard came to the widget that has it: the last focus-in of the application.
struct OverlayFocusArrival
{
    QPointer<QWidget> widget;
    Qt::FocusReason reason = Qt::OtherFocusReason;
};

OverlayFocusArrival &overlayFocusArrival()
{
    static OverlayFocusArrival arrival;
    return arrival;
}

class OverlayFocusWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            // The QPointer clears itself when the widget dies, so a stale arrival cannot match a
            // later widget.
            overlayFocusArrival().widget = static_cast<QWidget *>(watched);
            overlayFocusArrival().reason = static_cast<QFocusEvent *>(event)->reason();
        }
        // Observes only; the event goes on to its widget.
        return false;
    }
};

}  // namespace

void deskWatchFocusArrivals()
{
    static bool watching = false;
    // Without an application the flag stays unset, so a later call can still install the filter.
    // Repeated calls add no second one.
    if (watching || !qApp)
        return;
    watching = true;
    qApp->installEventFilter(new OverlayFocusWatch(qApp));
}

namespace {

bool overlayFocusCameByKeyboard(const QWidget *widget)
{
    const OverlayFocusArrival &arrival = overlayFocusArrival();
    // The reason is known just for the latest arrival; for another widget the answer is false.
    if (arrival.widget != widget)
        return false;
    return arrival.reason == Qt::TabFocusReason || arrival.reason == Qt::BacktabFocusReason
           || arrival.reason == Qt::ShortcutFocusReason;
}

bool overlayTakesFocus(const QWidget *w, const QWidget *window)
{
    // Accepts null for the widget, so callers can pass an opener that has since been destroyed.
    return w && w->window() == window && w->isVisible() && w->isEnabled()
           && w->focusPolicy() != Qt::NoFocus;
}

QWidget *overlayWorkspaceOf(const QWidget *window)
{
    QWidget *found = nullptr;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->property(kDeskWorkspaceProperty).toBool())
            continue;
        if (w->isVisible())
            return w;
        // Remembers the first hidden workspace as a fallback, for when none is visible.
        found = found ? found : w;
    }
    return found;
}

// The routed page inside the workspace when it takes the keyboard, else the nearest holder
// around it that does (the shell), else the window.
QWidget *overlayWorkspaceFocus(QWidget *workspace, QWidget *window)
{
    if (auto *enter = qobject_cast<DeskEnter *>(workspace);
        enter && overlayTakesFocus(enter->child(), window))
        return enter->child();
    for (QWidget *w = workspace; w; w = w->parentWidget()) {
        if (overlayTakesFocus(w, window))
            return w;
    }
    return window;
}

int &openPanelCounter()
{
    // One count for all windows: a panel open in one window uses up room for the others.
    static int count = 0;
    return count;
}

QFrame *overlayDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    const auto recolour = [line] {
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, AppTheme::current().divider);
        line->setPalette(pal);
    };
    recolour();
    deskFollowTheme(line, recolour);
    return line;
}

}  // namespace

// ---- route ----

DeskOverlayRoute::DeskOverlayRoute(QWidget *page, Style style, DeskOverlayHost *host)
    : QWidget(host), m_page(page), m_style(std::move(style))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_style.barrierLabel);
    // Read before the page is reparented, which can itself take focus away. A focused widget
    // inside the page is no opener, as it goes into the overlay with the page.
    if (QWidget *focused = QApplication::focusWidget(); focused && !page->isAncestorOf(focused)) {
        m_opener = focused;
        // Kept now, because the next focus change overwrites the recorded arrival.
        m_openerByKeyboard = overlayFocusCameByKeyboard(focused);
    }
    page->setParent(this);
    m_animation = std::make_unique<DeskAnimation>(
        [this](double) { applyProgress(); },
        [this] {
            // Only a closed route retires here; a finished entrance leaves it in place. hide()
            // comes before updateVisibility(), which still counts a closed but visible route.
            // Deletion is deferred because this runs inside a callback of the route's own
            // animation.
            if (isClosed()) {
                hide();
                deleteLater();
                if (auto *h = qobject_cast<DeskOverlayHost *>(parentWidget()))
                    h->updateVisibility();
            }
        });
    if (m_style.kind == Kind::dialog) {
        auto *fade = new QGraphicsOpacityEffect(page);
        // Starts transparent, so the page cannot flash at full strength before the first progress
        // step.
        fade->setOpacity(0);
        page->setGraphicsEffect(fade);
    }
}

bool DeskOverlayRoute::event(QEvent *event)
{
    // A page whose content changed its preferred size (a dialog that moved to its next step)
    // asks its parent for a new layout: place it again.
    if (event->type() == QEvent::LayoutRequest)
        applyProgress();
    return QWidget::event(event);
}

DeskOverlayRoute::~DeskOverlayRoute()
{
    // A route destroyed with its window still answers its waiters.
    if (!m_outcome->done) {
        // The former value is restored afterwards, so a route destroyed while another is being
        // destroyed does not clear the flag too early.
        const bool before = std::exchange(overlayRouteDestroying(), true);
        close();
        overlayRouteDestroying() = before;
    }
}

DeskOverlayRoute *DeskOverlayRoute::of(const QWidget *widget)
{
    // The widget itself counts, so passing a route returns that route; null comes back for a
    // widget outside any overlay.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<const DeskOverlayRoute *>(w))
            return const_cast<DeskOverlayRoute *>(route);
    }
    return nullptr;
}

double DeskOverlayRoute::progress() const
{
    return m_animation->value();
}

void DeskOverlayRoute::close(const QVariant &result)
{
    // The first answer wins: a second close, such as Escape during the exit, changes nothing.
    if (m_outcome->done)
        return;
    m_outcome->done = true;
    m_outcome->result = result;
    // During the exit animation clicks already reach what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A callback or a resumed coroutine may delete this route. Everything needed after them is
    // copied into locals here, and the QPointer tells whether the members may still be touched.
    QPointer<DeskOverlayRoute> self(this);
    const QPointer<QWidget> window = this->window();
    const QPointer<QWidget> opener = m_opener;
    const bool openerByKeyboard = m_openerByKeyboard;
    auto outcome = m_outcome;
    // Callbacks run before the waiters. A side panel gives back its place in the panel count
    // through a callback, so a coroutine resumed below can open the next panel at once. Taking the
    // list out first keeps the loop safe from changes to the stored one.
    for (auto &callback : std::exchange(outcome->callbacks, {}))
        callback(result);
    for (auto handle : std::exchange(outcome->waiters, {}))
        handle.resume();
    // After the answer: what it opened next (another dialog) has taken the keyboard already.
    const bool handBack = !overlayRouteDestroying();
    if (!self) {
        // The route is gone, so the locals serve. The keyboard is handed back only if nothing has
        // taken it yet.
        if (handBack && window && !QApplication::focusWidget())
            deskReturnFocus(window, opener, openerByKeyboard);
        return;
    }
    if (handBack)
        returnFocus();
    m_animation->setDurationMs(DeskMotionX::deskDurationMs(m_style.reverseMs));
    // Reverses from the current value, so a route closed halfway through its entrance leaves from
    // there without a jump.
    m_animation->reverse(m_animation->value());
}

void DeskOverlayRoute::refuseUnseen()
{
    // Never entered: no animation runs, no keyboard is handed back, the page goes with it.
    m_entered = true;
    hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Deferred, because pushDeskDialog() still returns this route and its caller goes on to ask it
    // for a result.
    deleteLater();
    if (m_outcome->done)
        return;
    auto outcome = m_outcome;
    outcome->done = true;
    // Listeners registered later get the same answer at once through onClosed(), as the outcome is
    // already done.
    for (auto &callback : std::exchange(outcome->callbacks, {}))
        callback(outcome->result);
    for (auto handle : std::exchange(outcome->waiters, {}))
        handle.resume();
}

void DeskOverlayRoute::returnFocus()
{
    // The route stays on screen for its exit: no key may go to it meanwhile.
    QWidget *focused = QApplication::focusWidget();
    // Focus that has already moved outside the route, for example into a dialog opened by the
    // answer, is left there. With no focus, or with focus on or inside the route, it goes back.
    if (focused && focused != this && !isAncestorOf(focused))
        return;
    deskReturnFocus(window(), m_opener, m_openerByKeyboard);
}

void DeskOverlayRoute::focusPage()
{
    if (!m_page) {
        setFocus(Qt::PopupFocusReason);
        return;
    }
    // The order of preference is a widget marked for initial focus, then the default button, then
    // the next widget in the focus chain if it lies inside the page and accepts Tab. Failing
    // these, the route itself takes the focus, so Escape and Enter still reach keyPressEvent().
    for (QWidget *start : m_page->findChildren<QWidget *>()) {
        if (start->property(kInitialFocusProperty).toBool() && start->isVisibleTo(m_page)
            && start->isEnabled()) {
            start->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    if (QAbstractButton *button = deskDefaultButton(m_page)) {
        button->setFocus(Qt::PopupFocusReason);
        return;
    }
    if (QWidget *first = m_page->nextInFocusChain();
        first && m_page->isAncestorOf(first) && (first->focusPolicy() & Qt::TabFocus))
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

bool DeskOverlayRoute::pressDefault()
{
    if (isClosed())
        return false;
    // A focused, enabled button inside the route is pressed in preference to the default one. So
    // in a dialog with Cancel focused and OK marked as default, Enter presses Cancel. Focus in a
    // text field falls through to the default button.
    QWidget *focused = QApplication::focusWidget();
    auto *button = qobject_cast<QAbstractButton *>(focused);
    // A focused choice (a chip, a switch) is chosen with Space: Enter sends the form, as in any
    // dialog. Where there is nothing to send, Enter chooses it.
    QAbstractButton *byDefault = deskDefaultButton(m_page);
    if (button && button->isCheckable() && byDefault)
        button = nullptr;
    if (!button || !isAncestorOf(button) || !button->isEnabled())
        button = byDefault;
    // Reports false when there was nothing to press; the key handler swallows Enter either way.
    if (!button)
        return false;
    button->click();
    return true;
}

void DeskOverlayRoute::maybeClose()
{
    // The guard can veto a dismissal by Escape, the barrier or a panel's close button. Code that
    // calls close() directly does not ask it.
    if (m_guard && !m_guard())
        return;
    close();
}

void DeskOverlayRoute::onClosed(std::function<void(const QVariant &)> callback)
{
    // A callback added after the close runs immediately, so callers need not care whether they
    // registered in time.
    if (m_outcome->done) {
        callback(m_outcome->result);
        return;
    }
    m_outcome->callbacks.push_back(std::move(callback));
}

QRect DeskOverlayRoute::restingPageGeometry() const
{
    if (!m_page)
        return {};
    if (m_style.kind == Kind::panel) {
        // Leaves at least 48 px of the window uncovered. In a window 1000 wide, a panel of 480
        // sits at x = 520; in one 400 wide it shrinks to 352 at x = 48.
        const int w = std::max(0, std::min(m_style.panelWidth, width() - 48));
        return QRect(width() - w, 0, w, height());
    }
    // A dialog: its preferred size, at most the window less 24 px on every side.
    const QSize limit(std::max(0, width() - 48), std::max(0, height() - 48));
    QSize size = m_page->sizeHint().boundedTo(limit);
    // The size hint can be narrower than the page's minimum. The width is raised to that minimum,
    // yet still never beyond the limit.
    size.setWidth(
        std::max(size.width(), std::min(m_page->minimumSizeHint().width(), limit.width())));
    if (m_page->hasHeightForWidth())
        size.setHeight(std::min(limit.height(), m_page->heightForWidth(size.width())));
    // Half of the free height, so an alignment of -1 is the top, 0 the centre and 1 the bottom. A
    // dialog 400 high in a window of 800 has room 200; an alignment of -0.5 puts it at y = 100.
    const double room = (height() - size.height()) / 2.0;
    return QRect(QPoint((width() - size.width()) / 2, int(room * (1 + m_style.verticalAlignment))),
                 size);
}

QRect DeskOverlayRoute::pageGeometry() const
{
    const QRect rest = restingPageGeometry();
    const double v = m_animation->value();
    // The value runs backwards during the exit, hence the other easing curve for a closed route.
    const double t = isClosed() ? deskEaseIn(v) : deskEaseOut(v);
    if (m_style.kind == Kind::panel)
        return rest.translated(int((1 - t) * width()), 0);
    // The page is really resized about its centre, not painted scaled. An enterScale of 0.9 would
    // give 95 % of the resting size at t = 0.5.
    const double scale = m_style.enterScale + (1 - m_style.enterScale) * t;
    const QSize size(int(rest.width() * scale), int(rest.height() * scale));
    return QRect(rest.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void DeskOverlayRoute::applyProgress()
{
    if (!m_page)
        return;
    if (m_style.kind == Kind::dialog) {
        const double v = m_animation->value();
        const double t = isClosed() ? deskEaseIn(v) : deskEaseOut(v);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_page->graphicsEffect());
        if (t >= 1 && fade)
            m_page->setGraphicsEffect(nullptr);
        else if (fade)
            fade->setOpacity(t);
        else if (t < 1) {
            // The finished entrance dropped the effect, so the exit needs a new one to fade with.
            fade = new QGraphicsOpacityEffect(m_page);
            fade->setOpacity(t);
            m_page->setGraphicsEffect(fade);
        }
    }
    m_page->setGeometry(pageGeometry());
    // The barrier's opacity and the panel's shadow depend on the progress too, so the route itself
    // must repaint.
    update();
}

void DeskOverlayRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The entrance waits for the first resize, when the route knows the size its page geometry
    // depends on. Later resizes only place the page again.
    if (!m_entered) {
        m_entered = true;
        m_animation->setDurationMs(DeskMotionX::deskDurationMs(m_style.forwardMs));
        m_animation->forward();
        if (m_page) {
            // Needed explicitly, because setParent() in the constructor left the page hidden.
            m_page->show();
            focusPage();
        }
    }
    applyProgress();
}

void DeskOverlayRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor barrier = m_style.barrier;
    const double v = m_animation->value();
    // Scales the barrier's own opacity: one of 0.32 is drawn at 0.16 halfway through.
    barrier.setAlphaF(float(barrier.alphaF() * v));
    p.fillRect(rect(), barrier);
    if (m_style.kind == Kind::panel && m_page) {
        // The panel's elevation: a soft shadow cast on the window beside its left edge.
        const QRect g = m_page->geometry();
        QLinearGradient shadow(g.left(), 0, g.left() - 18, 0);
        shadow.setColorAt(0, QColor::fromRgba(DeskPalette::kPanelShadow));
        // The mask clears the alpha byte and keeps the colour, so the shadow fades out without
        // shifting its hue.
        shadow.setColorAt(1, QColor::fromRgba(DeskPalette::kPanelShadow & 0x00FFFFFF));
        p.fillRect(QRect(g.left() - 18, 0, 18, height()), shadow);
    }
}

void DeskOverlayRoute::mousePressEvent(QMouseEvent *event)
{
    // Presses that the page's widgets leave unhandled also arrive here, so the position decides:
    // inside the page nothing closes.
    if (m_page && !m_page->geometry().contains(event->position().toPoint()))
        maybeClose();
    event->accept();
}

void DeskOverlayRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        maybeClose();
        event->accept();
        return;
    }
    // Auto-repeat is ignored, so a held Enter that opened a dialog cannot also confirm it. The
    // keypad modifier is allowed because the numeric pad's Enter carries it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        pressDefault();
        event->accept();
        return;
    }
    // Keys stay inside the open route: nothing reaches the page beneath.
    event->accept();
}

// ---- host ----

DeskOverlayHost::DeskOverlayHost(QWidget *window) : QWidget(window)
{
    setObjectName(QString::fromLatin1(kOverlayHostName));
    setGeometry(window->rect());
    // The host sits in no layout; it follows the window's size through this filter.
    window->installEventFilter(this);
    hide();
    deskWatchFocusArrivals();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        keepFocusInside(now);
    });
}

void DeskOverlayHost::keepFocusInside(QWidget *now)
{
    // Focus lost altogether, or gone to another top-level window, is left alone.
    if (!now || now->window() != window())
        return;
    const auto open = openRoutes();
    if (open.empty())
        return;
    DeskOverlayRoute *top = open.back();
    if (now == top || top->isAncestorOf(now))
        return;
    // This changes the focus and so leads back here, but the new focus lies in the top route and
    // the check above ends the round.
    top->focusPage();
}

DeskOverlayHost *DeskOverlayHost::find(const QWidget *context)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    return window->findChild<DeskOverlayHost *>(QString::fromLatin1(kOverlayHostName),
                                                Qt::FindDirectChildrenOnly);
}

DeskOverlayHost *DeskOverlayHost::of(QWidget *context)
{
    if (auto *host = find(context))
        return host;
    // The window becomes the parent and so owns the host.
    return new DeskOverlayHost(context->window());
}

std::vector<DeskOverlayRoute *> DeskOverlayHost::routes() const
{
    std::vector<DeskOverlayRoute *> out;
    // raise() moves a widget to the end of its parent's children, so this order runs from bottom
    // to top and the last entry is the topmost route.
    for (QObject *child : children()) {
        if (auto *route = qobject_cast<DeskOverlayRoute *>(child))
            out.push_back(route);
    }
    return out;
}

std::vector<DeskOverlayRoute *> DeskOverlayHost::openRoutes() const
{
    auto out = routes();
    // Routes playing their exit are still children, but must not attract focus or count as the
    // top.
    std::erase_if(out, [](DeskOverlayRoute *r) { return r->isClosed(); });
    return out;
}

bool DeskOverlayHost::refuses(const QWidget *context) const
{
    if (!m_barred)
        return false;
    const QWidget *inside = m_openInside.data();
    // While barred, a null context is refused, as is any context when no widget is excepted or
    // that widget has been destroyed. Otherwise the excepted widget and its descendants may still
    // open overlays.
    return !inside || !context || (context != inside && !inside->isAncestorOf(context));
}

void DeskOverlayHost::push(DeskOverlayRoute *route)
{
    // Shows the host first, as the new route is not closed and counts although still hidden.
    // Showing the route afterwards really puts it on screen and delivers its first resize, which
    // starts the entrance.
    updateVisibility();
    raise();
    route->setGeometry(rect());
    route->show();
    route->raise();
    // Last, so that toasts stay above the route just raised.
    DeskToastHost::raiseCards(parentWidget());
}

void DeskOverlayHost::updateVisibility()
{
    // A closing route stays shown until its exit animation has run.
    const auto all = routes();
    const bool any = std::any_of(all.begin(), all.end(), [](DeskOverlayRoute *r) {
        return !r->isClosed() || r->isVisible();
    });
    setVisible(any);
    if (any) {
        raise();
        DeskToastHost::raiseCards(parentWidget());
    }
}

bool DeskOverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Routes are in no layout either, so the new size is handed to them here.
        for (DeskOverlayRoute *route : routes())
            route->setGeometry(rect());
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Pages added to the window later stay beneath the open routes (and the toasts over them).
        if (isVisible()) {
            raise();
            DeskToastHost::raiseCards(parentWidget());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- opening ----

DeskOverlayRoute *pushDeskDialog(QWidget *context, QWidget *content, std::optional<QColor> barrier)
{
    DeskOverlayRoute::Style style;
    style.kind = DeskOverlayRoute::Kind::dialog;
    if (barrier) {
        style.barrier = *barrier;
    } else {
        style.barrier = QColor(Qt::black);
        style.barrier.setAlphaF(float(DeskPalette::kDialogBarrierOpacity));
    }
    style.forwardMs = 420;
    style.reverseMs = 240;
    style.barrierLabel = WidgetTexts::kDismissBarrier;
    DeskOverlayHost *host = DeskOverlayHost::of(context);
    // The route adopts the content even if it is about to be refused. The caller gets a non-null
    // route in both cases, and the content is freed along with it.
    auto *route = new DeskOverlayRoute(content, style, host);
    // Its callers await the route: a refused one answers none, as a dismissed dialog does.
    if (host->refuses(context))
        route->refuseUnseen();
    else
        host->push(route);
    return route;
}

QCoro::Task<QVariant> showDeskDialog(QWidget *context,
                                     QWidget *content,
                                     std::optional<QColor> barrierColor)
{
    DeskOverlayRoute *route = pushDeskDialog(context, content, barrierColor);
    co_return co_await route->result();
}

DeskOverlayRoute *pushDeskSlideover(QWidget *context,
                                    QWidget *body,
                                    const QString &title,
                                    DeskSlideoverOptions options)
{
    // Uses find(), since a window without a host cannot be barred. The panel takes ownership of
    // body and footer from the start, so the early returns delete them; callers must not use them
    // after a null result.
    if (const DeskOverlayHost *host = DeskOverlayHost::find(context);
        host && host->refuses(context)) {
        delete body;
        delete options.footer;
        return nullptr;
    }
    // Two panels may be open at once; a third is turned away with a toast.
    if (openPanelCounter() >= 2) {
        DeskToast::error(context, WidgetTexts::kCloseOpenPanelFirst);
        delete body;
        delete options.footer;
        return nullptr;
    }
    ++openPanelCounter();
    DeskOverlayRoute::Style style;
    style.kind = DeskOverlayRoute::Kind::panel;
    style.barrier = QColor::fromRgba(DeskPalette::kPanelBarrier);
    style.forwardMs = 420;
    style.reverseMs = 320;
    style.panelWidth = options.width;
    style.barrierLabel = WidgetTexts::kClose;
    auto *panel = new DeskSlideoverPanel(title, options.subtitle, body, options.footer);
    DeskOverlayHost *host = DeskOverlayHost::of(context);
    auto *route = new DeskOverlayRoute(panel, style, host);
    // Balances the increment above however the route ends, since the route's destructor also
    // closes one still open.
    route->onClosed([](const QVariant &) { --openPanelCounter(); });
    QObject::connect(
        panel->closeButton(), &QAbstractButton::clicked, route, [route] { route->maybeClose(); });
    host->push(route);
    return route;
}

QCoro::Task<QVariant> showDeskSlideover(QWidget *context,
                                        QWidget *body,
                                        const QString &title,
                                        DeskSlideoverOptions options)
{
    DeskOverlayRoute *route = pushDeskSlideover(context, body, title, std::move(options));
    // A refused panel reads as an empty answer to the awaiting caller.
    if (!route)
        co_return QVariant();
    co_return co_await route->result();
}

void deskReturnFocus(QWidget *window, QWidget *opener, bool openerByKeyboard)
{
    if (!window)
        return;
    const bool openerUsable = overlayTakesFocus(opener, window);
    // Another overlay is still open: the keyboard stays inside the topmost one.
    if (DeskOverlayHost *host = DeskOverlayHost::find(window)) {
        const auto open = host->openRoutes();
        if (!open.empty()) {
            DeskOverlayRoute *top = open.back();
            // An opener inside the top overlay gets the keyboard back directly, for instance the
            // field of a dialog from which a second dialog was opened.
            if (openerUsable && top->isAncestorOf(opener))
                opener->setFocus(Qt::OtherFocusReason);
            else
                top->focusPage();
            return;
        }
    }
    QWidget *workspace = overlayWorkspaceOf(window);
    // A button the pointer pressed holds no place worth keeping: the page takes the keys.
    const bool keepsPlace = openerByKeyboard || !qobject_cast<QAbstractButton *>(opener);
    // An opener inside an overlay, or outside the workspace when there is one, does not get the
    // keyboard here; the workspace takes it instead.
    if (openerUsable && keepsPlace && !DeskOverlayRoute::of(opener)
        && (!workspace || workspace->isAncestorOf(opener))) {
        opener->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (workspace) {
        overlayWorkspaceFocus(workspace, window)->setFocus(Qt::OtherFocusReason);
        return;
    }
    window->setFocus(Qt::OtherFocusReason);
}

void markDeskDefaultButton(QAbstractButton *button)
{
    button->setProperty(kDefaultButtonProperty, true);
}

void unmarkDeskDefaultButton(QAbstractButton *button)
{
    button->setProperty(kDefaultButtonProperty, false);
}

void markDeskInitialFocus(QWidget *widget)
{
    widget->setProperty(kInitialFocusProperty, true);
}

QAbstractButton *deskDefaultButton(const QWidget *page)
{
    if (!page)
        return nullptr;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        // Hidden or disabled buttons are passed over, so a page with several steps can mark a
        // button in each and the visible one counts. isVisibleTo() looks at the state relative to
        // the page, so it works before the page is on screen.
        if (button->property(kDefaultButtonProperty).toBool() && button->isVisibleTo(page)
            && button->isEnabled())
            return button;
    }
    return nullptr;
}

int deskOpenPanelCount()
{
    return openPanelCounter();
}

void barDeskOverlays(QWidget *context, QWidget *openInside)
{
    // Creates the host if needed, so the bar holds even in a window that has shown no overlay yet.
    // Overlays already open stay open.
    DeskOverlayHost *host = DeskOverlayHost::of(context);
    host->m_barred = true;
    host->m_openInside = openInside;
}

void liftDeskOverlayBar(QWidget *context)
{
    if (DeskOverlayHost *host = DeskOverlayHost::find(context)) {
        host->m_barred = false;
        host->m_openInside = nullptr;
    }
}

int closeAllDeskOverlays(QWidget *context)
{
    DeskOverlayHost *host = DeskOverlayHost::find(context);
    if (!host)
        return 0;
    auto open = host->openRoutes();
    // Closes from the top down.
    std::reverse(open.begin(), open.end());
    // Closing one route runs callbacks that may destroy others, so the pointers must be able to
    // turn null. Overlays opened by those callbacks are not in this list and stay open.
    QList<QPointer<DeskOverlayRoute>> routes;
    for (DeskOverlayRoute *r : open)
        routes.append(r);
    int closed = 0;
    for (const auto &route : routes) {
        if (route && !route->isClosed()) {
            // Goes past the guards, which only maybeClose() asks.
            route->close();
            ++closed;
        }
    }
    return closed;
}

// ---- side panel ----

DeskSlideoverPanel::DeskSlideoverPanel(const QString &title,
                                       const std::optional<QString> &subtitle,
                                       QWidget *body,
                                       QWidget *footer,
                                       QWidget *parent)
    : QWidget(parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    deskStyleLabel(titleLabel, deskStyleAt(theme.titleMedium, 14), colors.deskTextStrong());
    titles->addWidget(titleLabel);
    QLabel *sub = nullptr;
    if (subtitle) {
        sub = new QLabel(*subtitle, this);
        sub->setTextFormat(Qt::PlainText);
        deskStyleLabel(sub, theme.bodySmall, colors.deskTextMuted());
        titles->addWidget(sub);
    }
    header->addLayout(titles, 1);
    m_close = new DeskGlyphButton(NvGlyphId::Close, QString(), 18, this);
    m_close->setColor(colors.deskTextMuted());
    // The header was coloured for the theme it opened in: a live switch recolours it (a dark
    // title stayed on the dark panel).
    deskFollowTheme(this, [this, titleLabel, sub] {
        const AppThemeData &now = AppTheme::current();
        const DeskColors recoloured(this);
        deskStyleLabel(titleLabel, deskStyleAt(now.titleMedium, 14), recoloured.deskTextStrong());
        if (sub)
            deskStyleLabel(sub, now.bodySmall, recoloured.deskTextMuted());
        m_close->setColor(recoloured.deskTextMuted());
    });
    m_close->setToolTip(WidgetTexts::kClose);
    m_close->setAccessibleName(WidgetTexts::kClose);
    header->addWidget(hostedGlyphButton(m_close), 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(overlayDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so with the horizontal bar off it wraps rather than
    // scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(16, 14, 16, 18);
    if (body)
        innerLayout->addWidget(body);
    // Takes up the spare height, so a short body stays at the top.
    innerLayout->addStretch(1);
    scroll->setWidget(inner);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // The footer sits outside the scroll area and stays in view while the body scrolls.
    if (footer) {
        column->addWidget(overlayDivider(this));
        auto *footerBox = new QVBoxLayout;
        footerBox->setContentsMargins(16, 12, 16, 12);
        footerBox->addWidget(footer);
        column->addLayout(footerBox);
    }
}

void DeskSlideoverPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DeskColors(this).deskSurface());
}

// ---- entrance ----

DeskEnter::DeskEnter(QWidget *child, const std::optional<QString> &trigger, QWidget *parent)
    : QWidget(parent), m_child(child), m_trigger(trigger)
{
    if (child)
        child->setParent(this);
    m_animation = std::make_unique<DeskAnimation>([this](double) { place(); });
    restart();
}

DeskEnter::~DeskEnter() = default;

void DeskEnter::setTrigger(const std::optional<QString> &trigger)
{
    // Setting the same trigger again does not replay the entrance; a changed one does.
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    restart();
}

double DeskEnter::progress() const
{
    return m_animation->value();
}

QSize DeskEnter::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

void DeskEnter::restart()
{
    m_animation->setDurationMs(DeskMotionX::deskDurationMs(320));
    m_animation->forward(0);
    // Puts the child at its starting position at once, without waiting for the first animation
    // step.
    place();
}

void DeskEnter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void DeskEnter::place()
{
    if (!m_child)
        return;
    const double t = deskEaseOut(m_animation->value());
    // The child rises by up to 8 px at full size: at t = 0.5 it sits 4 px low, and it ends flush
    // with this widget.
    m_child->setGeometry(QRect(0, int((1 - t) * 8), width(), height()));
    if (t >= 1) {
        m_child->setGraphicsEffect(nullptr);
        return;
    }
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect());
    // Missing on the first run, and again on a restart after the previous entrance removed it.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(fade);
    }
    fade->setOpacity(t);
}

}  // namespace navira
