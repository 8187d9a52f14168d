/*
 * Runs each timer on a QTimer of its own, found by id in a map. start() connects the timeout to
 * fire(), which looks the id up and calls the stored callback. An entry leaves the map as soon as
 * its timer is spent or cancelled, while the QTimer itself is deleted later by the event loop.
 */
#include "foundation/time/qt_timer_source.h"

#include <QTimer>

#include <limits>
#include <stdexcept>

namespace navira {

namespace {

int toTimerMillis(Duration d)
{
    if (d.count() <= 0)
        return 0;
    // Rounds up so that a timer does not fire early: 1500 microseconds become 2 ms, and 1
    // microsecond becomes 1 ms.
    const qint64 ms = (d.count() + 999) / 1000;
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(ms);
}

}  // namespace

QtTimerSource::QtTimerSource() = default;

QtTimerSource::~QtTimerSource()
{
    // Timers that have left the map but still await deleteLater() are children of m_context and go
    // with it.
    for (auto &[id, entry] : m_timers)
        delete entry.timer;
}

TimerId QtTimerSource::singleShot(Duration delay, std::function<void()> callback)
{
    return start(delay, false, std::move(callback));
}

TimerId QtTimerSource::repeating(Duration interval, std::function<void()> callback)
{
    if (interval.count() <= 0)
        throw std::invalid_argument("repeating timer interval must be positive");
    return start(interval, true, std::move(callback));
}

TimerId QtTimerSource::start(Duration interval, bool repeating, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    auto *timer = new QTimer(&m_context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(toTimerMillis(interval));
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id] { fire(id); });
    m_timers[id]
        = Entry{timer, std::make_shared<std::function<void()>>(std::move(callback)), repeating};
    timer->start();
    return id;
}

void QtTimerSource::fire(TimerId id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // Keep the callback alive on our own stack: it may cancel its own timer.
    const auto callback = it->second.callback;
    // A one-shot is removed before its callback runs, so inside the callback isActive() is already
    // false and cancel() does nothing.
    if (!it->second.repeating) {
        it->second.timer->deleteLater();
        m_timers.erase(it);
    }
    (*callback)();
}

void QtTimerSource::cancel(TimerId id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // The timer may be the one emitting right now; let the event loop delete it.
    it->second.timer->stop();
    it->second.timer->disconnect();
    it->second.timer->deleteLater();
    m_timers.erase(it);
}

bool QtTimerSource::isActive(TimerId id) const
{
    return m_timers.count(id) != 0;
}

}  // namespace navira
