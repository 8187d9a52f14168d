// Gallery pages of the workspace's week and month: a busy week of six therapists (300
// appointments: overlaps, overdue, conflicts, bookings off the published slots, series, family
// visits, evaluations, children, check-ins, every status and sync state), a closed and a
// half-closed day, seen on the Tuesday; and Dey 1405 with its holidays, a busy and a quiet day
// and the workspace's day, the grid of the next month's first days faded.

#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "foundation/state/provider_container.h"
#include "gallery_page.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace navira::gallery {
namespace {

// Saturday 19 December 2026 (28 Azar 1405); "now" is Tuesday 22 December, 11:20 in Tehran.
const QDate kGalleryWeekStart(2026, 12, 19);
// Day 3 of the week counted from 0. The week code uses that index for today, so moving this date
// means changing the index there too.
const QDate kGalleryToday(2026, 12, 22);

// Turns a day index and a Tehran minute of the day into an instant by taking off 210 minutes. Day
// 3 at 11:20 is 4320 + 680 - 210 = 4790 minutes after the base, which is 07:50 UTC on 22 December.
// The base date repeats kGalleryWeekStart and must move with it.
Instant galleryWeekAt(int day, int minuteOfDay)
{
    // Tehran is UTC+3:30 all year.
    return *Instant::parseIso(QStringLiteral("2026-12-19T00:00:00Z"))
           + std::chrono::minutes(day * 24 * 60 + minuteOfDay - 210);
}

// Twenty first names step with every appointment and sixteen last names with every third, so a
// full name comes round again after 240: w-0 and w-240 share one.
const QStringList kGalleryFirstNames = {
    QStringLiteral("مریم"),   QStringLiteral("علی"),   QStringLiteral("زهرا"),
    QStringLiteral("رضا"),    QStringLiteral("فاطمه"), QStringLiteral("حسین"),
    QStringLiteral("نازنین"), QStringLiteral("کیان"),  QStringLiteral("الهام"),
    QStringLiteral("امیر"),   QStringLiteral("یاسمن"), QStringLiteral("بردیا"),
    QStringLiteral("شیوا"),   QStringLiteral("محمد"),  QStringLiteral("پریا"),
    QStringLiteral("آرش"),    QStringLiteral("سمیه"),  QStringLiteral("نیما"),
    QStringLiteral("ترانه"),  QStringLiteral("کاوه"),
};
const QStringList kGalleryLastNames = {
    QStringLiteral("حسینی"),
    QStringLiteral("رضایی"),
    QStringLiteral("کاظمی"),
    QStringLiteral("محمدی"),
    QStringLiteral("نوری"),
    QStringLiteral("جعفری"),
    QStringLiteral("یوسفی"),
    QStringLiteral("رحمانی"),
    QStringLiteral("شکوهی"),
    QStringLiteral("قاسمی"),
    QStringLiteral("طاهری"),
    QStringLiteral("ملکی"),
    QStringLiteral("حیدری"),
    QStringLiteral("صادقی"),
    QStringLiteral("بهرامی"),
    QStringLiteral("عباسی"),
};
// Two of the six are empty, so 100 of the 300 appointments have no goal to show.
const QStringList kGalleryGoals = {
    QStringLiteral("تمرین تعادل و راه رفتن"),
    QStringLiteral("ارزیابی گفتار"),
    QStringLiteral("تقویت عضلات شانه"),
    QString(),
    QStringLiteral("کاردرمانی دست"),
    QString(),
};

struct GalleryTherapist
{
    const char *id;
    QString name;
};

// galleryWeek picks from this list with i % 6, so the length and that 6 must stay the same.
const GalleryTherapist kGalleryTherapists[] = {
    {"t-1", QStringLiteral("دکتر نرگس صالحی")},
    {"t-2", QStringLiteral("دکتر کاوه مرادی")},
    {"t-3", QStringLiteral("دکتر لیلا فرهادی")},
    {"t-4", QStringLiteral("دکتر بابک نیک\u200Cنام")},
    {"t-5", QStringLiteral("دکتر آیدا شریفی")},
    {"t-6", QStringLiteral("دکتر سینا کریمی")},
};

class WeekMonthGalleryHolder : public QObject
{
public:
    state::ProviderContainer container;
};

// 300 appointments over the week, the most on the days around today; none on the closed Friday.
ScheduleRangeSnapshotPtr galleryWeek()
{
    // Repeats act as weights: in each ten, three are confirmed, two scheduled and two completed.
    static const char *statuses[] = {"CONFIRMED",
                                     "SCHEDULED",
                                     "COMPLETED",
                                     "CONFIRMED",
                                     "NO_SHOW",
                                     "CONFIRMED",
                                     "CANCELLED_BY_PATIENT",
                                     "SCHEDULED",
                                     "COMPLETED",
                                     "RESCHEDULED"};
    // Saturday to Friday, 300 in sum. The zero matches the closed Friday in galleryWeekContent.
    static const int perDay[7] = {52, 56, 58, 54, 48, 32, 0};
    auto range = std::make_shared<ScheduleRangeSnapshot>();
    // n runs through the whole week and drives names and flags; i restarts each day and drives
    // therapist, time and status.
    int n = 0;
    for (int day = 0; day < 7; ++day) {
        for (int i = 0; i < perDay[day]; ++i, ++n) {
            const GalleryTherapist &therapist = kGalleryTherapists[i % 6];
            AppointmentDemo a;
            a.id = QStringLiteral("w-%1").arg(n);
            a.therapistId = QString::fromLatin1(therapist.id);
            // Each therapist's day from 08:00, one every 50 minutes; every seventh starts 20
            // minutes early and overlaps the one before.
            const int slot = i / 6;
            // The last term staggers therapists by five minutes. For i = 20, slot 3 of the third
            // therapist starts at 480 + 150 - 20 + 10 = 620, or 10:20, while that therapist's slot
            // 2 runs from 09:50 to 10:35. No day goes beyond slot 9, so slot 3 is the only early
            // one.
            const int minute = 8 * 60 + slot * 50 - (slot % 7 == 3 ? 20 : 0) + (i % 6) * 5;
            a.startAt = galleryWeekAt(day, minute).toIso();
            a.durationMin = i % 5 == 0 ? 30 : 45;
            // Adding the day shifts the pattern, so the same place in the day has another status
            // tomorrow.
            a.rawStatus = QString::fromLatin1(statuses[(i + day) % 10]);
            a.status = appointmentStatusDemoOf(a.rawStatus);
            // Past days are settled: what is still open there is overdue.
            if (day < 3 && (a.rawStatus == QLatin1String("CONFIRMED") && i % 3))
                a.rawStatus = QStringLiteral("COMPLETED");
            // Derived again because the raw status may just have changed; the two must agree. On
            // past days a confirmed appointment stays open only when i is a multiple of 3, as with
            // i = 3 on Saturday.
            a.status = appointmentStatusDemoOf(a.rawStatus);
            a.patientName = kGalleryFirstNames[n % kGalleryFirstNames.size()] + QLatin1Char(' ')
                            + kGalleryLastNames[(n / 3) % kGalleryLastNames.size()];
            a.sessionGoal = kGalleryGoals[n % kGalleryGoals.size()];
            // An appointment without a slot id is a booking off the published slots: n = 4, 13, 22
            // and so on.
            a.timeSlotId = n % 9 == 4 ? std::nullopt
                                      : std::optional<QString>(QStringLiteral("slot-%1").arg(n));
            a.isMinor = n % 8 == 2;
            a.patientIsMinor = a.isMinor;
            a.payment = n % 4 == 1 ? PaymentStateDemo::unpaid : PaymentStateDemo::paid;
            // Pending is tested first and wins where both patterns meet, as at n = 214.
            a.sync = n % 11 == 5   ? LocalSyncDemo::pending
                     : n % 23 == 7 ? LocalSyncDemo::conflict
                                   : LocalSyncDemo::synced;
            // This flag follows its own pattern: it is tied neither to the sync conflict above nor
            // to whether the times really overlap.
            if (n % 13 == 6) {
                a.hasActiveConflict = true;
                a.conflictSummary = QStringLiteral("هم\u200Cزمان با نوبت دیگر درمانگر");
            }
            // n is odd here, so n % 4 gives only 1 or 3 and the week has two series. The index
            // stays within 1 to 12.
            if (n % 10 == 3) {
                a.seriesId = QStringLiteral("series-%1").arg(n % 4);
                a.seriesIndex = 1 + n % 12;
            }
            if (n % 17 == 8)
                a.linkGroupId = QStringLiteral("family-1");
            a.isEvaluation = n % 19 == 0;
            // Only today's confirmed appointments starting before 11:00 are checked in, three
            // minutes ahead of their start; "now" is 11:20.
            if (day == 3 && minute < 11 * 60 && a.rawStatus == QLatin1String("CONFIRMED"))
                a.checkedInAt = galleryWeekAt(day, minute - 3);
            range->appointments.push_back(a);
        }
    }
    // The loop goes therapist by therapist with early starts in between, so the list is not yet in
    // order. Comparing the ISO texts gives time order because they share one format, and no two
    // starts are equal, so the unstable sort still gives one fixed result.
    std::sort(range->appointments.begin(),
              range->appointments.end(),
              [](const auto &a, const auto &b) { return a.startAt < b.startAt; });
    for (const GalleryTherapist &therapist : kGalleryTherapists) {
        const QString id = QString::fromLatin1(therapist.id);
        range->therapistNames[id] = therapist.name;
        range->therapistColors[id] = therapistPaletteColor(id);
    }
    return range;
}

FrontDeskWeekContent galleryWeekContent()
{
    FrontDeskWeekContent content;
    content.weekStart = kGalleryWeekStart;
    content.load = FrontDeskWeekContent::Load::ready;
    content.range = galleryWeek();
    // A full closure sets the first flag and a half day the last. Thursday keeps its 32
    // appointments under the half-day label.
    content.closures = {
        {kGalleryWeekStart.addDays(6), {true, QStringLiteral("تعطیل رسمی"), false}},
        {kGalleryWeekStart.addDays(5), {false, QStringLiteral("نیم\u200Cروز: جلسهٔ کارکنان"), true}},
    };
    content.today = kGalleryToday;
    // Must fall on the day given as today.
    content.now = galleryWeekAt(3, 11 * 60 + 20);
    return content;
}

FrontDeskMonthContent galleryMonthContent()
{
    FrontDeskMonthContent content;
    // Two days after today, so the selected day and today can be told apart.
    content.anchor = QDate(2026, 12, 24);
    content.cursor = content.anchor;
    content.load = FrontDeskMonthContent::Load::ready;
    content.today = kGalleryToday;
    auto counts = std::make_shared<ScheduleDayCounts>();
    // Dey 1405 runs from Tuesday 22 December 2026 to Wednesday 20 January 2027.
    for (QDate day(2026, 12, 19); day <= QDate(2027, 1, 30); day = day.addDays(1)) {
        // Counts from Saturday as 0, so 6 is Friday, which gets no counts, and 5 is Thursday,
        // which gets fewer.
        const int weekday = daysSinceSaturday(day);
        if (weekday == 6)
            continue;
        // Gives 18 to 40 a day and 6 to 28 on Thursdays, so never a negative count. 24 December, a
        // Thursday, gets 18 + 7 - 12 = 13: 6 completed and 7 confirmed, the odd one going to
        // confirmed.
        const int base = 18 + (day.day() * 7) % 23 - (weekday == 5 ? 12 : 0);
        counts->byStatus[day][QStringLiteral("COMPLETED")] = base / 2;
        counts->byStatus[day][QStringLiteral("CONFIRMED")] = base - base / 2;
    }
    // Replaces the day's whole map, so the completed count from the loop goes too. This and the
    // changes below must follow the loop, which would otherwise fill the days again.
    counts->byStatus[QDate(2027, 1, 6)] = {{QStringLiteral("CONFIRMED"), 2}};
    counts->byStatus[QDate(2027, 1, 13)] = {{QStringLiteral("CONFIRMED"), 1}};
    // Leaves this closed day without appointments, while 17 January, also closed, keeps its 22.
    counts->byStatus.erase(QDate(2027, 1, 3));
    content.counts = counts;
    content.closures = {
        {QDate(2027, 1, 3), {true, QStringLiteral("شهادت حضرت فاطمه"), false}},
        {QDate(2026, 12, 31), {false, QStringLiteral("نیم\u200Cروز"), true}},
        {QDate(2027, 1, 17), {true, QStringLiteral("تعطیل رسمی"), false}},
    };
    return content;
}

}  // namespace

NAVIRA_GALLERY_PAGE(week_view_busy, "هفته: ۳۰۰ نوبت، شش درمانگر", 1400, 900)
{
    auto *holder = new WeekMonthGalleryHolder;
    holder->setParent(ctx.window);
    auto *view = new FrontDeskWeekView(holder->container);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(view);
    // The view is in the window's layout and has had 50 ms before it gets its content.
    ctx.advanceMs(50);
    view->render(galleryWeekContent());
    ctx.advanceMs(50);
}

NAVIRA_GALLERY_PAGE(week_view_holidays, "هفته: روز تعطیل و نیم\u200Cروز", 1400, 900)
{
    auto *holder = new WeekMonthGalleryHolder;
    holder->setParent(ctx.window);
    auto *view = new FrontDeskWeekView(holder->container);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(view);
    ctx.advanceMs(50);
    view->render(galleryWeekContent());
    // Time has to pass between the render and the scroll: the scroll bar's maximum depends on the
    // content being laid out.
    ctx.advanceMs(50);
    // The end of the week: the half-closed Thursday and the closed Friday.
    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    ctx.advanceMs(50);
}

NAVIRA_GALLERY_PAGE(month_view_holidays, "ماه: دی ۱۴۰۵ با تعطیلات", 1400, 900)
{
    auto *holder = new WeekMonthGalleryHolder;
    holder->setParent(ctx.window);
    auto *view = new FrontDeskMonthView(holder->container);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(view);
    ctx.advanceMs(50);
    // The counts start before Dey and run on after it, so the neighbouring days in the grid have
    // numbers as well.
    view->render(galleryMonthContent());
    ctx.advanceMs(50);
}

}  // namespace navira::gallery
