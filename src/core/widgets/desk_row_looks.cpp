/*
 * Keeps one change of look per row key and works out what each row shows at the ticker's current
 * time. A paint calls lookOf; a target that differs from the stored one starts a change on the
 * ticker shared by all rows. Each tick moves m_nowMs on and calls the repaint callback, whose
 * paint asks lookOf again. Finished changes stay stored, so that the next target has something to
 * be compared with.
 */
#include "core/widgets/desk_row_looks.h"

#include "core/theme/desk_motion.h"
#include "core/widgets/nv_ticker.h"

#include <algorithm>

namespace navira {

namespace {

// No background is the other end's colour, fully transparent: the tint fades instead of
// passing through black.
QColor blendedBackground(const QColor &from, const QColor &to, double share)
{
    if (!from.isValid() && !to.isValid())
        return {};
    QColor start = from;
    QColor end = to;
    // From no background to opaque red, the start becomes red at alpha 0, so half way the tint is
    // red at alpha 0.5.
    if (!start.isValid()) {
        start = end;
        start.setAlphaF(0);
    }
    if (!end.isValid()) {
        end = start;
        end.setAlphaF(0);
    }
    // Returns the target itself, not the filled-in end, so that an invalid target ends as no
    // background.
    if (share >= 1)
        return to;
    const auto mix = [share](float a, float b) {
        return float(a + (b - a) * share);
    };
    const QColor a = start.toRgb();
    const QColor b = end.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()),
                            mix(a.greenF(), b.greenF()),
                            mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

}  // namespace

DeskRowLooks::DeskRowLooks(std::function<void()> repaint,
                           int durationMs,
                           std::function<double(double)> easing)
    : m_repaint(std::move(repaint)), m_durationMs(durationMs), m_easing(std::move(easing))
{}

DeskRowLooks::~DeskRowLooks() = default;

DeskRowLook DeskRowLooks::shownOf(const Change &change) const
{
    // A 100 ms change started at 200 is half done when m_nowMs is 250.
    const double elapsed = std::clamp((m_nowMs - change.startedMs) / change.durationMs, 0.0, 1.0);
    if (elapsed >= 1)
        return change.to;
    const double share = m_easing ? m_easing(elapsed) : elapsed;
    return {blendedBackground(change.from.background, change.to.background, share),
            change.from.opacity + (change.to.opacity - change.from.opacity) * share};
}

DeskRowLook DeskRowLooks::lookOf(const QString &key, const DeskRowLook &target)
{
    const auto found = m_changes.find(key);
    if (found == m_changes.end()) {
        // Both ends are the target, so the entry shows the same look whatever the clock says.
        m_changes.insert(key, Change{target, target, m_nowMs, 1});
        return target;
    }
    if (found->to == target)
        return shownOf(*found);
    // A new target: from what the row shows now, timed from this frame.
    if (!isRunning()) {
        if (!m_ticker)
            m_ticker = nvTickerSource().createTicker([this](double elapsed) { tick(elapsed); });
        // Every other change has ended; the ticker's clock starts again from zero.
        for (Change &change : m_changes)
            change.startedMs = -change.durationMs;
        // With the starts set to minus their durations, zero puts every stored change at its end:
        // for 150 ms, (0 + 150) / 150 is 1. The shownOf call below relies on this.
        m_nowMs = 0;
        m_ticker->start();
    }
    // Read before the entry is overwritten, so an interrupted change goes on from its half-way
    // look instead of jumping.
    const DeskRowLook shown = shownOf(*found);
    *found = Change{shown, target, m_nowMs, double(DeskMotionX::deskDurationMs(m_durationMs))};
    return shown;
}

std::optional<DeskRowLook> DeskRowLooks::shownLook(const QString &key) const
{
    const auto found = m_changes.find(key);
    if (found == m_changes.end())
        return std::nullopt;
    return shownOf(*found);
}

void DeskRowLooks::keepOnly(const QSet<QString> &keys)
{
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = m_changes.erase(it);
    }
}

bool DeskRowLooks::isRunning() const
{
    return m_ticker && m_ticker->isActive();
}

void DeskRowLooks::tick(double elapsedMs)
{
    m_nowMs = elapsedMs;
    bool running = false;
    for (const Change &change : std::as_const(m_changes)) {
        if (m_nowMs - change.startedMs < change.durationMs) {
            running = true;
            break;
        }
    }
    // m_nowMs keeps its last value after the stop, so the finished changes still read as finished.
    if (!running)
        m_ticker->stop();
    // The last frame paints the targets too.
    if (m_repaint)
        m_repaint();
}

}  // namespace navira
