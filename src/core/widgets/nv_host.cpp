/*
 * Hosts fold pointer hover, press and focus into one active flag that the icons inside them
 * follow. Hover comes from the host's own enter and leave events, focus from the application's
 * focusChanged signal, and presses from one shared event filter, which sees them even when a
 * control inside consumes them. Each input sets its own flag and then runs recompute(), which
 * signals when the combined value flips. Hosts also make the icons below them look up their host
 * again when a child arrives. A QApplication must exist before the first host is built.
 */
#include "core/widgets/nv_host.h"

#include "core/widgets/nv_icon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <vector>

namespace navira {

namespace {

// Watches the application's input once for all hosts: which hosts are pressed, and whether the
// last input was touch.
class HostInputWatcher : public QObject
{
public:
    static HostInputWatcher &instance()
    {
        static auto *watcher = new HostInputWatcher(qApp);
        return *watcher;
    }

    bool highlightsShown() const { return m_highlights; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
            case QEvent::TouchBegin:
                m_highlights = false;
                break;
            case QEvent::KeyPress:
                m_highlights = true;
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // A press made up from a touch is still touch input.
                const QInputDevice *device = static_cast<QMouseEvent *>(event)->device();
                if (!device || device->type() == QInputDevice::DeviceType::Mouse)
                    m_highlights = true;
                if (auto *w = qobject_cast<QWidget *>(watched)) {
                    // Nested hosts are all marked: the walk goes on from each host's parent,
                    // because nearest() starts at the widget it is given and would return the same
                    // host again. An ignored press passes through here again for the parent
                    // widget; the duplicate entries do no harm, since recompute() stays silent
                    // when nothing changes.
                    for (NvHost *h = NvHost::nearest(w); h;
                         h = NvHost::nearest(h->parentWidget())) {
                        h->setPressed(true);
                        m_pressed.emplace_back(h);
                    }
                }
                break;
            }
            case QEvent::MouseButtonRelease:
            case QEvent::TouchCancel:
            case QEvent::TouchEnd: {
                // The list is moved out first because setPressed() can emit a signal, and a slot
                // that leads to another press must not alter the list being walked. A host deleted
                // while pressed leaves a null QPointer.
                auto pressed = std::move(m_pressed);
                m_pressed.clear();
                for (const auto &h : pressed) {
                    if (h)
                        h->setPressed(false);
                }
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    explicit HostInputWatcher(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

    bool m_highlights = true;
    std::vector<QPointer<NvHost>> m_pressed;
};

}  // namespace

NvHost::NvHost(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setFocusPolicy(Qt::NoFocus);
    HostInputWatcher::instance();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        updateFocus(now);
    });
    recompute();
    bindIcons();
}

NvHost::~NvHost()
{
    // The widget's own teardown moves the focus off its children; by then this is no longer a
    // host and must not hear of it.
    disconnect(qApp, nullptr, this, nullptr);
}

void NvHost::bindIcons()
{
    // The search is recursive because Qt sends ParentChange to the reparented widget itself, not
    // to icons deeper in its subtree.
    const auto icons = findChildren<NvIcon *>();
    for (NvIcon *icon : icons)
        icon->bindHost();
}

bool NvHost::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ChildAdded)
        bindIcons();
    return handled;
}

NvHost *NvHost::nearest(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<NvHost *>(const_cast<QWidget *>(w)))
            return host;
    }
    return nullptr;
}

bool NvHost::of(const QWidget *widget)
{
    const NvHost *host = nearest(widget);
    return host && host->isActive();
}

bool NvHost::focusHighlightsShown()
{
    return HostInputWatcher::instance().highlightsShown();
}

void NvHost::setPressed(bool pressed)
{
    m_pressed = pressed;
    recompute();
}

void NvHost::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    recompute();
    QWidget::enterEvent(event);
}

void NvHost::leaveEvent(QEvent *event)
{
    m_hovered = false;
    recompute();
    QWidget::leaveEvent(event);
}

void NvHost::updateFocus(QWidget *now)
{
    // isAncestorOf() does not count the host itself, hence the separate test. A null `now` means
    // that no widget has focus.
    m_focused = now && (now == this || isAncestorOf(now));
    recompute();
}

void NvHost::recompute()
{
    const bool active = m_hovered || m_pressed || (m_focused && focusHighlightsShown());
    if (active == m_active)
        return;
    // Stored before the signal, so that slots calling isActive() read the new value.
    m_active = active;
    emit activeChanged(active);
}

}  // namespace navira
