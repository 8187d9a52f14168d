#pragma once

// The layout helpers the workspace's views share: overlapping appointments side by side in
// lanes, the Saturday-first week and the Jalali month grid, month stepping and the Persian
// month and day titles. Plain functions of their arguments.

#include "core/time/calendar_month.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace navira {

// One laid-out item: its lane inside its overlap cluster (0 first) and how many lanes that
// cluster opened (the same for every item of the cluster).
template<typename T>
struct LanedItem
{
    T item;
    int lane = 0;
    int laneCount = 1;

    bool operator==(const LanedItem &) const = default;
};

// The running end of an empty cluster: before any minute an item can start at.
inline constexpr int kNoLaneEnd = -(1 << 30);

// Items sorted by start (stably, so equal starts keep their input order) and cut into clusters
// of transitively overlapping items; an item that starts exactly when everything before it has
// ended opens a new cluster. Inside a cluster each item takes the lowest lane whose last item has
// ended by its start. `startOf` and `endOf` give whole minutes.
template<typename T, typename StartOf, typename EndOf>
std::vector<LanedItem<T>> assignLanes(const std::vector<T> &items, StartOf startOf, EndOf endOf)
{
    struct Placed
    {
        const T *item;
        int start;
        int end;
        int lane;
    };
    std::vector<Placed> sorted;
    sorted.reserve(items.size());
    for (const T &item : items)
        sorted.push_back({&item, int(startOf(item)), int(endOf(item)), 0});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Placed &a, const Placed &b) {
        return a.start < b.start;
    });

    std::vector<LanedItem<T>> result;
    result.reserve(sorted.size());
    std::vector<int> laneEnds;
    const auto flush = [&](std::size_t begin, std::size_t end) {
        if (begin == end)
            return;
        laneEnds.clear();
        for (std::size_t i = begin; i < end; ++i) {
            Placed &p = sorted[i];
            const auto free = std::find_if(
                laneEnds.begin(), laneEnds.end(), [&](int laneEnd) { return laneEnd <= p.start; });
            if (free == laneEnds.end()) {
                p.lane = int(laneEnds.size());
                laneEnds.push_back(p.end);
            } else {
                p.lane = int(free - laneEnds.begin());
                *free = p.end;
            }
        }
        for (std::size_t i = begin; i < end; ++i)
            result.push_back({*sorted[i].item, sorted[i].lane, int(laneEnds.size())});
    };

    std::size_t clusterBegin = 0;
    int maxEnd = kNoLaneEnd;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].start >= maxEnd) {
            flush(clusterBegin, i);
            clusterBegin = i;
            maxEnd = kNoLaneEnd;
        }
        maxEnd = std::max(maxEnd, sorted[i].end);
    }
    flush(clusterBegin, sorted.size());
    return result;
}

// The Saturday on or before `date`.
QDate weekStartSaturday(QDate date);
// The Jalali month grid of the month holding `anchor` (monthGrid with the Jalali calendar).
using JalaliMonthCell = MonthCell;
std::vector<JalaliMonthCell> jalaliMonthGrid(QDate anchor);
// `date` moved by whole Jalali months, its day clamped to the target month.
QDate addJalaliMonths(QDate date, int months);
// "مهر ۱۴۰۳".
QString jalaliMonthLabel(QDate date);
// jalaliDayLabel (the weekday, Jalali day, month name and year) comes with calendar_month.h.

}  // namespace navira
