#pragma once

// Counts the toasts an action posts: "one toast per action" holds when an action's confirmation
// joins the undo offer it raised instead of standing beside it.

#include "core/widgets/desk_toast.h"
#include "foundation/state/state_notifier.h"

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <set>

namespace navira::testing {

// Every toast a controller posts while the watch lives, by id, however short the toast's life:
// an action's toasts are counted from the click to its end.
class ToastWatch
{
public:
    explicit ToastWatch(DeskToastController &toasts)
        : m_toasts(toasts), m_since(DeskToastController::lastId())
    {
        m_connection = QObject::connect(&toasts, &state::NotifierBase::changed, [this] {
            for (const DeskToastData &t : m_toasts.state())
                if (t.id > m_since)
                    m_seen.insert(t.id);
        });
    }
    ~ToastWatch() { QObject::disconnect(m_connection); }
    ToastWatch(const ToastWatch &) = delete;
    ToastWatch &operator=(const ToastWatch &) = delete;
    std::size_t count() const { return m_seen.size(); }

private:
    DeskToastController &m_toasts;
    int m_since = 0;
    std::set<int> m_seen;
    QMetaObject::Connection m_connection;
};

}  // namespace navira::testing
