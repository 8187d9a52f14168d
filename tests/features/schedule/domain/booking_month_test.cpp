/*
 * Builds a booking month from a small slot index and checks its two results: a summary for each
 * day of the grid and the slot views of the selected day. The slots are indexed once, with the
 * zone that also produced their instants, so a slot falls on the calendar day it was written for.
 * A fixed current time decides which slots still count.
 */
#include "features/schedule/domain/booking_month.h"

#include "core/time/zoned_wall_clock.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

const QString kMonthTestZone = QStringLiteral("Asia/Tehran");

Instant monthTestAt(QDate day, int hour, int minute)
{
    // The result is dereferenced unchecked, so callers must pass a valid day and time. Padding
    // turns 9 and 0 into 09:00.
    return *composeZonedInstant(day.toString(Qt::ISODate),
                                QStringLiteral("%1:%2")
                                    .arg(hour, 2, 10, QLatin1Char('0'))
                                    .arg(minute, 2, 10, QLatin1Char('0')),
                                kMonthTestZone);
}

// 1 Dey 1405 is Tuesday 22 December 2026; the Dey grid runs from Saturday 19 December.
TEST(BookingMonthTest, TheGridsDaysCountTheirSlotsAndTheSelectedDayHasItsChips)
{
    const QDate today(2026, 12, 22);
    const QString therapist = QStringLiteral("ther-1");
    const QString type = QStringLiteral("IN_PERSON");
    const auto slot = [&](const char *id, QDate day, int hour, SlotStatus status) {
        return BookableSlot{QString::fromLatin1(id),
                            therapist,
                            monthTestAt(day, hour, 0),
                            45,
                            status,
                            type,
                            QStringLiteral("1")};
    };
    const std::vector<BookableSlot> cached = {
        slot("a", today, 9, SlotStatus::free),  // before now: not counted
        slot("b", today, 11, SlotStatus::free),
        slot("c", today, 12, SlotStatus::booked),
        slot("d", today.addDays(2), 9, SlotStatus::free),
        slot("e", today.addDays(2), 10, SlotStatus::free),
        slot("f", QDate(2027, 2, 10), 9, SlotStatus::free),  // outside the grid
    };
    const SlotIndex index(cached, kMonthTestZone);
    const Instant now = monthTestAt(today, 10, 0);

    const BookingMonth month = buildBookingMonth(today, today, index, therapist, type, {}, now);
    // Six weeks of seven days, from 19 December to 29 January, which is why the slot of 10
    // February appears in no summary.
    ASSERT_EQ(month.days.size(), 42u);
    EXPECT_EQ(month.days.front().cell.date, QDate(2026, 12, 19));
    for (const BookingMonthDay &day : month.days) {
        // The summary holds free slots first, then booked ones. Today has b free and c booked,
        // since a started at 09:00 and now is 10:00; two days later d and e are both free.
        const DayAvailabilitySummary expected
            = day.cell.date == today              ? DayAvailabilitySummary{1, 1}
              : day.cell.date == today.addDays(2) ? DayAvailabilitySummary{2, 0}
                                                  : DayAvailabilitySummary{};
        EXPECT_EQ(day.summary, expected) << day.cell.date.toString(Qt::ISODate).toStdString();
    }
    // The past slot a gets no view, but the booked c does, so b comes first of two.
    ASSERT_EQ(month.dayViews.size(), 2u);
    EXPECT_EQ(month.dayViews[0].slotId, QStringLiteral("b"));
    EXPECT_EQ(month.dayViews, buildDaySlotViews(today, index, therapist, type, {}, now));

    // The calendar stepped two months on: the selected day's chips still come.
    const BookingMonth later
        = buildBookingMonth(QDate(2027, 2, 20), today, index, therapist, type, {}, now);
    // The day views follow the selected date, not the displayed grid, which no longer contains 22
    // December.
    EXPECT_EQ(later.dayViews, month.dayViews);
}

}  // namespace
}  // namespace navira
