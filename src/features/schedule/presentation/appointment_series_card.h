#pragma once

// The appointment panel's section for an appointment of a treatment series or of a family
// visit. For a series it lists the course's sessions with the current one in bold and cancels
// the rest of the course or all of it through the server; for a family visit it lists the other
// relatives' appointments and opens them. It reads the server when it can and the mirror's own
// rows otherwise, so it also works offline.

#include "core/db/tables/appointment_tables.h"
#include "core/screen/desk_screen.h"
#include "features/schedule/domain/appointment_series.h"

#include <QString>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace navira {

// What the section needs of the appointment's row. With both a series and a link group it is a
// series.
struct SeriesFamilyCardInput
{
    QString appointmentId;
    std::optional<QString> seriesId;
    std::optional<int> seriesIndex;
    std::optional<QString> linkGroupId;
    Instant startAt;

    bool isSeries() const { return seriesId.has_value(); }
    bool operator==(const SeriesFamilyCardInput &) const = default;
};
// None for a row of neither a series nor a family visit.
std::optional<SeriesFamilyCardInput> seriesFamilyCardInputOf(const db::Appointment &row);

struct SeriesFamilyCardView
{
    bool loaded = false;
    // Neither the server nor the mirror could be read: the heading alone.
    bool failed = false;
    Json series;
    std::vector<Json> family;
    bool busy = false;

    bool operator==(const SeriesFamilyCardView &) const = default;
};

class AppointmentSeriesCard : public DeskScreen
{
    Q_OBJECT
public:
    AppointmentSeriesCard(state::ProviderContainer &container,
                          SeriesFamilyCardInput input,
                          QWidget *parent = nullptr);

    // Starts the one load (again only after a cancel went through).
    void bind();
    void render(const SeriesFamilyCardView &view);
    const SeriesFamilyCardView &view() const { return m_view; }
    const SeriesFamilyCardInput &input() const { return m_input; }

    QString heading() const { return m_heading; }
    QStringList lines() const { return m_lines; }
    // Whether each line is bold, in line order.
    const std::vector<bool> &boldLines() const { return m_bold; }
    // The family card's buttons, one per other member.
    const std::vector<QAbstractButton *> &memberButtons() const { return m_memberButtons; }
    QAbstractButton *cancelFromHereButton() const { return m_cancelFromHere; }
    QAbstractButton *cancelWholeButton() const { return m_cancelWhole; }

    // Asks, then cancels the course from this session on or as a whole.
    void cancelSeries(bool fromThisSession);

private:
    void load();
    void rebuild();

    SeriesFamilyCardInput m_input;
    SeriesFamilyCardView m_view;
    bool m_rendered = false;
    quint64 m_generation = 0;
    QWidget *m_content = nullptr;
    QString m_heading;
    QStringList m_lines;
    std::vector<bool> m_bold;
    std::vector<QAbstractButton *> m_memberButtons;
    QAbstractButton *m_cancelFromHere = nullptr;
    QAbstractButton *m_cancelWhole = nullptr;
};

}  // namespace navira
