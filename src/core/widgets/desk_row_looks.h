#pragma once

// Eased changes of the look of painted rows (their background and opacity) in a list that
// paints its rows instead of making a widget per row. Each row is followed by a key of its own
// (the record's identifier), so a row keeps its change going when the model is reset around it
// or the row moves. The delegate asks for the look to paint with the row's target look; a new
// target starts a change from what is shown towards it, run on the frame ticker over a duration
// taken through the motion rule (1 ms when the platform asks to reduce motion), and the view is
// repainted on every frame while a change runs.

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

class NvTicker;

struct DeskRowLook
{
    // An invalid colour paints no background.
    QColor background;
    double opacity = 1;
    bool operator==(const DeskRowLook &other) const
    {
        return background == other.background && qFuzzyCompare(opacity, other.opacity);
    }
};

class DeskRowLooks
{
public:
    // `repaint` runs on every frame while a change runs; `durationMs` before the motion rule;
    // `easing` maps the elapsed share of the duration to the share of the change.
    DeskRowLooks(std::function<void()> repaint,
                 int durationMs,
                 std::function<double(double)> easing);
    ~DeskRowLooks();
    DeskRowLooks(const DeskRowLooks &) = delete;
    DeskRowLooks &operator=(const DeskRowLooks &) = delete;

    // The look to paint for `key` now. The first ask of a key shows its target at once.
    DeskRowLook lookOf(const QString &key, const DeskRowLook &target);
    // What `key` shows now without changing its target; none for a key never asked.
    std::optional<DeskRowLook> shownLook(const QString &key) const;
    // Forgets the keys not in `keys` (rows that left the list).
    void keepOnly(const QSet<QString> &keys);
    bool isRunning() const;

private:
    struct Change
    {
        DeskRowLook from;
        DeskRowLook to;
        double startedMs = 0;
        double durationMs = 1;
    };
    DeskRowLook shownOf(const Change &change) const;
    void tick(double elapsedMs);

    std::function<void()> m_repaint;
    int m_durationMs;
    std::function<double(double)> m_easing;
    QHash<QString, Change> m_changes;
    std::unique_ptr<NvTicker> m_ticker;
    double m_nowMs = 0;
};

}  // namespace navira
