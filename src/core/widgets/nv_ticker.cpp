/*
 * Drives callbacks with elapsed milliseconds, either from a 16 ms QTimer or by hand.
 * nvTickerSource() prefers an installed source to the built-in timer, and the chosen source
 * creates the tickers. In the manual source a ticker shares its entry with the source, which keeps
 * only a weak reference, so a dropped ticker gets no more ticks and a ticker may outlive the
 * source.
 */
#include "core/widgets/nv_ticker.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace navira {

namespace {

class FrameTimerTicker : public NvTicker
{
public:
    explicit FrameTimerTicker(std::function<void(double)> onTick) : m_onTick(std::move(onTick))
    {
        m_timer.setInterval(16);
        m_timer.setTimerType(Qt::PreciseTimer);
        // Elapsed time comes from the clock, not from counting ticks, so a late or missed timeout
        // does not slow the reported time. Dividing by 1e6 turns nanoseconds into milliseconds.
        QObject::connect(
            &m_timer, &QTimer::timeout, [this] { m_onTick(double(m_clock.nsecsElapsed()) / 1e6); });
    }
    void start() override
    {
        m_clock.start();
        m_timer.start();
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    std::function<void(double)> m_onTick;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class FrameTimerSource : public NvTickerSource
{
public:
    std::unique_ptr<NvTicker> createTicker(std::function<void(double)> onTick) override
    {
        return std::make_unique<FrameTimerTicker>(std::move(onTick));
    }
};

NvTickerSource *&installedTickerSource()
{
    static NvTickerSource *source = nullptr;
    return source;
}

}  // namespace

NvTickerSource &nvTickerSource()
{
    static FrameTimerSource frameTimer;
    NvTickerSource *installed = installedTickerSource();
    return installed ? *installed : frameTimer;
}

void setNvTickerSource(NvTickerSource *source)
{
    installedTickerSource() = source;
}

struct ManualTickerEntry
{
    std::function<void(double)> onTick;
    bool running = false;
    double elapsed = 0;
};

struct ManualTickerSource::Shared
{
    std::vector<std::weak_ptr<ManualTickerEntry>> entries;
};

namespace {

class ManualTicker : public NvTicker
{
public:
    explicit ManualTicker(std::shared_ptr<ManualTickerEntry> entry) : m_entry(std::move(entry)) {}
    // advance() may still hold this entry in its frame list. Clearing the flag makes it skip a
    // ticker that an earlier callback of the same frame destroyed.
    ~ManualTicker() override { m_entry->running = false; }
    void start() override
    {
        m_entry->running = true;
        m_entry->elapsed = 0;
    }
    void stop() override { m_entry->running = false; }
    bool isActive() const override { return m_entry->running; }

private:
    std::shared_ptr<ManualTickerEntry> m_entry;
};

}  // namespace

ManualTickerSource::ManualTickerSource() : m_shared(std::make_shared<Shared>()) {}
ManualTickerSource::~ManualTickerSource() = default;

std::unique_ptr<NvTicker> ManualTickerSource::createTicker(std::function<void(double)> onTick)
{
    auto entry = std::make_shared<ManualTickerEntry>();
    entry->onTick = std::move(onTick);
    m_shared->entries.push_back(entry);
    return std::make_unique<ManualTicker>(entry);
}

void ManualTickerSource::advance(double ms, double frameMs)
{
    double left = ms;
    // advance(40, 16) delivers steps of 16, 16 and 8. The small tolerance keeps a rounding
    // remainder from causing an extra tick. frameMs must be above zero, or `left` would never
    // shrink.
    while (left > 1e-9) {
        const double step = std::min(left, frameMs);
        left -= step;
        // Copy first: a tick may create or drop tickers.
        std::vector<std::shared_ptr<ManualTickerEntry>> live;
        for (const auto &weak : m_shared->entries) {
            if (auto e = weak.lock())
                live.push_back(e);
        }
        // A ticker created by a callback is not in this list and first moves with the next frame;
        // one stopped by a callback is skipped if its turn has not come.
        for (const auto &e : live) {
            if (!e->running)
                continue;
            e->elapsed += step;
            e->onTick(e->elapsed);
        }
        // `live` still holds this frame's entries, so one dropped during the frame is pruned by a
        // later one.
        std::erase_if(m_shared->entries, [](const auto &w) { return w.expired(); });
    }
}

int ManualTickerSource::runningCount() const
{
    int n = 0;
    for (const auto &weak : m_shared->entries) {
        if (auto e = weak.lock(); e && e->running)
            ++n;
    }
    return n;
}

}  // namespace navira
