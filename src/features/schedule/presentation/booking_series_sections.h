#pragma once

// The two sections the booking form shows besides a single appointment: in series mode the
// session count, the interval, the dates to leave out, the preview button and the server's
// preview; in family mode the other members of the family with a picker that adds them. Both
// show what the form gives them and report the user's steps; the form owns the state.

#include "core/screen/desk_screen.h"
#include "features/appointments/domain/patient_option.h"
#include "features/schedule/domain/appointment_series.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace navira {

class PatientPicker;

// The preview's occurrence lines, painted (a series may list over fifty): bookable ones in the
// text colour, the others muted.
class SeriesOccurrenceLines : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        QString text;
        bool bookable = false;
        bool operator==(const Line &) const = default;
    };
    explicit SeriesOccurrenceLines(std::vector<Line> lines, QWidget *parent = nullptr);
    const std::vector<Line> &lines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<Line> m_lines;
};

// One occurrence as the preview lists it: "index. ⁦date - time⁩" when bookable, else
// "— date[ - time]، label" (the date alone for a time the day does not have).
SeriesOccurrenceLines::Line seriesOccurrenceLine(const SeriesOccurrence &occurrence);

// The framed box of one preview: the bookable count, the horizon line, the soft conflicts and
// the occurrences.
class SeriesPreviewPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SeriesPreviewPanel(const AppointmentSeriesPreview &preview, QWidget *parent = nullptr);

    QLabel *countLine() const { return m_count; }
    QLabel *horizonLine() const { return m_horizon; }
    QStringList conflictLines() const;
    SeriesOccurrenceLines *occurrenceLines() const { return m_occurrences; }

private:
    QLabel *m_count = nullptr;
    QLabel *m_horizon = nullptr;
    std::vector<QLabel *> m_conflicts;
    SeriesOccurrenceLines *m_occurrences = nullptr;
};

struct BookingSeriesView
{
    int count = 12;
    int intervalWeeks = 1;
    std::vector<QDate> skipDates;
    std::optional<AppointmentSeriesPreview> preview;
    bool running = false;
    std::optional<QString> error;
    bool mayPreview = false;
    bool operator==(const BookingSeriesView &) const = default;
};

class BookingSeriesSection : public QWidget
{
    Q_OBJECT
public:
    struct Steps
    {
        std::function<void(int)> countChosen;
        std::function<void(int)> intervalChosen;
        std::function<void(QDate)> skipDateRemoved;
        std::function<void()> addSkipDate;
        std::function<void()> preview;
    };
    explicit BookingSeriesSection(Steps steps, QWidget *parent = nullptr);

    void render(const BookingSeriesView &view);
    const BookingSeriesView &view() const { return m_view; }

    QComboBox *countField() const { return m_count; }
    QComboBox *intervalField() const { return m_interval; }
    // The remove button of each skip date's chip, in list order.
    const std::vector<QAbstractButton *> &skipDateRemovers() const { return m_removers; }
    QStringList skipDateChipTexts() const;
    QAbstractButton *addDateButton() const { return m_addDate; }
    QAbstractButton *previewButton() const { return m_preview; }
    QLabel *errorLine() const { return m_error; }
    SeriesPreviewPanel *previewPanel() const { return m_panel; }

private:
    Steps m_steps;
    BookingSeriesView m_view;
    bool m_rendered = false;
    QComboBox *m_count = nullptr;
    QComboBox *m_interval = nullptr;
    QWidget *m_chips = nullptr;
    std::vector<QAbstractButton *> m_removers;
    std::vector<QLabel *> m_chipTexts;
    QAbstractButton *m_addDate = nullptr;
    QAbstractButton *m_preview = nullptr;
    QWidget *m_previewRing = nullptr;
    QLabel *m_error = nullptr;
    QVBoxLayout *m_panelBox = nullptr;
    SeriesPreviewPanel *m_panel = nullptr;
};

class BookingFamilySection : public QWidget
{
    Q_OBJECT
public:
    struct Steps
    {
        // A patient chosen in the picker (the form refuses the main patient and repeats).
        std::function<void(const PatientOption &)> memberChosen;
        std::function<void(const QString &patientId)> memberRemoved;
    };
    BookingFamilySection(state::ProviderContainer &container,
                         Steps steps,
                         QWidget *parent = nullptr);

    void render(const std::vector<PatientOption> &members);
    const std::vector<PatientOption> &members() const { return m_members; }
    PatientPicker *picker() const { return m_picker; }
    // The remove button of each member's row, in list order.
    const std::vector<QAbstractButton *> &memberRemovers() const { return m_removers; }

private:
    Steps m_steps;
    std::vector<PatientOption> m_members;
    bool m_rendered = false;
    PatientPicker *m_picker = nullptr;
    QWidget *m_rows = nullptr;
    std::vector<QAbstractButton *> m_removers;
};

}  // namespace navira
