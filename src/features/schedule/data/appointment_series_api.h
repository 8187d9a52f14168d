#pragma once

// The one component that talks to the server about treatment series and family visits: the
// preview and the create of a series, the read and the cancel of a series, the members of a link
// group and one tentative appointment of a family visit. None of it goes through the outbox or
// changes the mirror; the callers refresh their views. It also keeps the one stored series
// draft (a series that could not be sent for lack of network), with the idempotency key the
// series was first sent under.

#include "core/db/local_database.h"
#include "core/db/tables/appointment_tables.h"
#include "features/schedule/domain/appointment_series.h"
#include "foundation/http/http_client.h"
#include "foundation/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

class AppointmentSeriesApi
{
public:
    AppointmentSeriesApi(std::shared_ptr<http::HttpClient> client,
                         std::shared_ptr<db::LocalDatabase> database,
                         std::shared_ptr<const Clock> clock);
    virtual ~AppointmentSeriesApi() = default;

    // Every server call first reads the active clinic connection for the clinic header; without
    // one it fails before sending anything. Transport and server errors pass unchanged.
    virtual QCoro::Task<AppointmentSeriesPreview> preview(AppointmentSeriesRequest request);
    // Sent under the request's own idempotency key (a fresh one when it has none), so a retry of
    // the same request is the same series to the server.
    virtual QCoro::Task<AppointmentSeriesCommit> create(AppointmentSeriesRequest request);
    virtual QCoro::Task<Json> getSeries(QString seriesId);
    virtual QCoro::Task<AppointmentSeriesCancelResult> cancel(QString seriesId,
                                                              std::optional<Instant> fromDate);
    virtual QCoro::Task<std::vector<Json>> linked(QString linkGroupId);
    // The new appointment's id (empty when the answer names none).
    virtual QCoro::Task<QString> createLinkedAppointment(LinkedAppointmentRequest request);

    // A fresh version-7 UUID: a family visit's link group, a series' idempotency key.
    static QString newGroupId();
    virtual QCoro::Task<QString> activeLocationId() const;
    QCoro::Task<QString> activeClinicId() const;

    // The one stored draft: saving replaces it (the table keeps one row), loading gives none for
    // no row or a payload that is not a whole request, clearing deletes every row.
    QCoro::Task<> saveDraft(AppointmentSeriesRequest request) const;
    QCoro::Task<std::optional<AppointmentSeriesRequest>> loadDraft() const;
    QCoro::Task<> clearDraft() const;

    // The mirror's own rows of a series or a link group in the active clinic, for when the
    // server cannot be asked: the series object and the group's members.
    QCoro::Task<Json> localSeries(QString seriesId) const;
    QCoro::Task<std::vector<Json>> localLinked(QString linkGroupId) const;

private:
    QCoro::Task<Json> send(http::Request request, bool withKey, QString key = {});

    std::shared_ptr<http::HttpClient> m_client;
    std::shared_ptr<db::LocalDatabase> m_database;
    std::shared_ptr<const Clock> m_clock;
};

}  // namespace navira
