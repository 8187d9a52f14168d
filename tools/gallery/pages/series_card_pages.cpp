// Gallery pages of the appointment panel's series and family section: the course card of the
// fourth of ten weekly sessions (two done, one cancelled), and the family card of a mother's
// visit with her two children.

#include "core/time/zoned_wall_clock.h"
#include "features/schedule/presentation/appointment_series_card.h"
#include "gallery_page.h"

#include <QVBoxLayout>

#include <chrono>

namespace navira::gallery {
namespace {

// Tuesday 1 Dey 1405, 10:30 at the clinic.
Instant seriesCardGalleryStart()
{
    // The result is dereferenced without a check, so the three literals must stay a valid date,
    // time and zone. With Tehran at +03:30 the instant is 07:00 UTC.
    return *composeZonedInstant(
        QStringLiteral("2026-12-22"), QStringLiteral("10:30"), QStringLiteral("Asia/Tehran"));
}

// Gives the container a QObject parent slot, so that Qt's ownership tree frees it together with
// the page's window and no page has to delete it.
class SeriesCardGalleryContainer : public QObject
{
public:
    state::ProviderContainer container;
};

// Shared body of both pages. The input says which appointment and which series or link group the
// card is for, the view carries the rows to draw, and the page gives both as literals.
void seriesCardGalleryPage(GalleryContext &ctx,
                           const SeriesFamilyCardInput &input,
                           const SeriesFamilyCardView &view)
{
    auto *holder = new SeriesCardGalleryContainer;
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 24, 24, 24);
    // The card takes the window as its parent at construction, so the layout below only places it.
    auto *card = new AppointmentSeriesCard(holder->container, input, ctx.window);
    card->render(view);
    column->addWidget(card);
    column->addStretch(1);
    // The two steps add up to 350 ms and come last, once the card has its view and its place in
    // the layout.
    ctx.advanceMs(50);
    ctx.advanceMs(300);
}

}  // namespace

NAVIRA_GALLERY_PAGE(series_card_course, "پنل نوبت: دورهٔ درمان", 620, 620)
{
    // Three weeks back from the fourth session gives the first one: 22 December minus 21 days is 1
    // December 2026, 10:30.
    const Instant first = seriesCardGalleryStart() - std::chrono::hours(24 * 7 * 3);
    SeriesFamilyCardInput input;
    input.appointmentId = QStringLiteral("apt-4");
    input.seriesId = QStringLiteral("series-1");
    // Counted from 1, like series_index in the member rows below.
    input.seriesIndex = 4;
    input.startAt = seriesCardGalleryStart();
    Json members = Json::array();
    // In session order, one status per session. The loop below reads indices 0 to 9, so the array
    // must keep at least as many entries as the loop has turns.
    const char *statuses[] = {"COMPLETED",
                              "COMPLETED",
                              "CANCELLED_BY_PATIENT",
                              "CONFIRMED",
                              "SCHEDULED",
                              "SCHEDULED",
                              "SCHEDULED",
                              "SCHEDULED",
                              "SCHEDULED",
                              "SCHEDULED"};
    // The bound must agree with planned_count in the view, or the course would list more or fewer
    // sessions than it plans.
    for (int i = 0; i < 10; ++i) {
        // For i = 3 this gives apt-4 with series_index 4, display id APT-2143 and the start time
        // of the input, so the card's own appointment is one of the rows. Keep the input and this
        // arithmetic in step.
        members.push_back(
            Json{{"id", "apt-" + std::to_string(i + 1)},
                 {"series_index", i + 1},
                 {"start_at", (first + std::chrono::hours(24 * 7 * i)).toIso().toStdString()},
                 {"status", statuses[i]},
                 {"display_id", "APT-" + std::to_string(2140 + i)}});
    }
    SeriesFamilyCardView view;
    view.loaded = true;
    view.series = Json{{"planned_count", 10}, {"members", members}};
    seriesCardGalleryPage(ctx, input, view);
}

NAVIRA_GALLERY_PAGE(series_card_family, "پنل نوبت: ویزیت خانوادگی", 620, 320)
{
    // Only linkGroupId is set here, while the course page sets seriesId and seriesIndex instead.
    SeriesFamilyCardInput input;
    // Must equal the id of one entry in view.family, here the first, for the card's own visit to
    // be among the listed ones.
    input.appointmentId = QStringLiteral("apt-mother");
    input.linkGroupId = QStringLiteral("group-1");
    input.startAt = seriesCardGalleryStart();
    const Instant start = seriesCardGalleryStart();
    SeriesFamilyCardView view;
    view.loaded = true;
    // The visits start 45 minutes apart, at 10:30, 11:15 and 12:00. The last entry carries no
    // display_id, so the list also holds a row without that key.
    view.family = {Json{{"id", "apt-mother"},
                        {"patient_name", "مریم احمدی"},
                        {"start_at", start.toIso().toStdString()},
                        {"display_id", "APT-3310"}},
                   Json{{"id", "apt-son"},
                        {"patient_name", "سینا احمدی"},
                        {"start_at", (start + std::chrono::minutes(45)).toIso().toStdString()},
                        {"display_id", "APT-3311"}},
                   Json{{"id", "apt-daughter"},
                        {"patient_name", "رها احمدی"},
                        {"start_at", (start + std::chrono::minutes(90)).toIso().toStdString()}}};
    seriesCardGalleryPage(ctx, input, view);
}

}  // namespace navira::gallery
