// The booking form's series and family sections: their state lives in the form (the series
// settings, the dates left out, the preview and its error, the family members); the sections
// show it and report the user's steps here.

#include "core/errors/desk_error_message.h"
#include "core/widgets/jalali_date_picker.h"
#include "features/schedule/application/appointment_series_providers.h"
#include "features/schedule/presentation/booking_series_sections.h"
#include "features/schedule/presentation/booking_slideover.h"

#include <QPushButton>
#include <QTimeZone>

namespace navira {

namespace {

// The request asked of the server for the form's series: the location is the active
// connection's, read when the preview runs.
QCoro::Task<AppointmentSeriesPreview> previewOf(std::shared_ptr<AppointmentSeriesApi> api,
                                                AppointmentSeriesRequest request,
                                                BookingTimeSelection selection)
{
    request.locationId = co_await api->activeLocationId();
    request.startAt = selection.startAt();
    request.endAt = request.startAt + std::chrono::minutes(selection.minutes);
    co_return co_await api->preview(std::move(request));
}

}  // namespace

void BookingSlideoverBody::buildSeriesSections()
{
    BookingSeriesSection::Steps series;
    series.countChosen = [this](int count) {
        m_state.seriesCount = count;
        dropSeriesPreview();
        refresh();
    };
    series.intervalChosen = [this](int weeks) {
        m_state.intervalWeeks = weeks;
        dropSeriesPreview();
        refresh();
    };
    series.skipDateRemoved = [this](QDate date) {
        std::erase(m_state.skipDates, date);
        dropSeriesPreview();
        refresh();
    };
    series.addSkipDate = [this] {
        addSkipDate();
    };
    series.preview = [this] {
        previewSeries();
    };
    m_seriesSection = new BookingSeriesSection(std::move(series), this);

    BookingFamilySection::Steps family;
    family.memberChosen = [this](const PatientOption &member) {
        if (addFamilyMember(m_state.familyMembers, m_state.patient, member))
            refresh();
    };
    family.memberRemoved = [this](const QString &patientId) {
        removeFamilyMember(m_state.familyMembers, patientId);
        refresh();
    };
    m_familySection = new BookingFamilySection(container(), std::move(family), this);
}

void BookingSlideoverBody::refreshSeriesSections()
{
    if (!m_seriesSection || !m_familySection)
        return;
    m_familySection->setVisible(m_state.mode == AppointmentBookingMode::linkedFamily);
    m_familySection->render(m_state.familyMembers);
    m_seriesSection->setVisible(m_state.mode == AppointmentBookingMode::series);
    BookingSeriesView view;
    view.count = m_state.seriesCount;
    view.intervalWeeks = m_state.intervalWeeks;
    view.skipDates = m_state.skipDates;
    view.preview = m_seriesPreview;
    view.running = m_previewRunning;
    view.error = m_previewError;
    view.mayPreview = m_state.patient.has_value() && m_state.time.has_value();
    m_seriesSection->render(view);
}

void BookingSlideoverBody::previewSeries()
{
    if (m_previewRunning || !m_state.patient || !m_state.time)
        return;
    const QString therapistId = effectiveTherapistId(m_state, m_inputs.therapists);
    // The inputs this preview answers: an answer that arrives after any of them changed is
    // stale and is dropped, so it can never let a different series be saved.
    const SeriesPreviewInputs asked = seriesPreviewInputsOf(m_state, therapistId);
    AppointmentSeriesRequest request;
    request.therapistProfileId = therapistId;
    request.patientId = m_state.patient->id;
    request.type = m_state.type;
    request.count = m_state.seriesCount;
    request.intervalWeeks = m_state.intervalWeeks;
    request.skipDates = seriesSkipDatePayload(m_state.skipDates);
    request.notes = m_state.notes;
    m_previewRunning = true;
    m_previewError.reset();
    refresh();
    run(
        previewOf(container().read(appointmentSeriesApiProvider), request, *m_state.time),
        [this, asked](AppointmentSeriesPreview preview) {
            m_previewRunning = false;
            const QString therapist = effectiveTherapistId(m_state, m_inputs.therapists);
            if (seriesPreviewInputsOf(m_state, therapist) == asked) {
                m_seriesPreview = std::move(preview);
                m_state.seriesPreviewReady = true;
            }
            refresh();
        },
        [this](std::exception_ptr error) {
            m_previewRunning = false;
            m_previewError = deskErrorMessage(error);
            refresh();
        });
}

void BookingSlideoverBody::addSkipDate()
{
    std::optional<Instant> initial;
    if (m_state.time) {
        try {
            initial = m_state.time->startAt();
        } catch (const std::exception &) {
            // A wall time the zone skips: the form's day instead.
        }
    }
    if (!initial)
        initial = Instant::fromDateTime(QDateTime(m_inputs.day, QTime(12, 0), QTimeZone::utc()));
    run(showJalaliDatePicker(this, *initial), [this](std::optional<QDate> picked) {
        if (!picked)
            return;
        const QDate day(picked->year(), picked->month(), picked->day());
        if (std::find(m_state.skipDates.begin(), m_state.skipDates.end(), day)
            == m_state.skipDates.end())
            m_state.skipDates.push_back(day);
        dropSeriesPreview();
        refresh();
    });
}

}  // namespace navira
