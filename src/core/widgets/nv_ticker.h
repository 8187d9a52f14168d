#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace navira {

// A frame ticker: while running it reports the milliseconds elapsed since it was last started.
class NvTicker
{
public:
    virtual ~NvTicker() = default;
    virtual void start() = 0;  // elapsed restarts from zero
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class NvTickerSource
{
public:
    virtual ~NvTickerSource() = default;
    virtual std::unique_ptr<NvTicker> createTicker(std::function<void(double elapsedMs)> onTick)
        = 0;
};

// The source icons use: the frame timer of the UI event loop unless a test installed another.
NvTickerSource &nvTickerSource();
// Installs `source` for tickers created from now on; nullptr restores the frame timer.
// The caller keeps ownership and must outlive the tickers it creates.
void setNvTickerSource(NvTickerSource *source);

// A ticker source driven by hand, for tests and previews: advance() moves every running ticker.
class ManualTickerSource : public NvTickerSource
{
public:
    ManualTickerSource();
    ~ManualTickerSource() override;

    std::unique_ptr<NvTicker> createTicker(std::function<void(double)> onTick) override;
    // Advances time by `ms` in frames of at most `frameMs`, delivering a tick per frame.
    void advance(double ms, double frameMs = 16);
    int runningCount() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

}  // namespace navira
