#pragma once

// The patients list's table: a model over one page of patients and a view that paints them (no
// widget per row), with a checkbox column, sortable heads and the row tints of the patient's
// status. A click on a row's checkbox selects it, on its phone copies the number, anywhere else
// opens the patient; the keyboard moves the current row but opens nothing.

#include "core/widgets/desk_row_looks.h"
#include "core/widgets/desk_table.h"
#include "features/patients/domain/patient_list.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace navira {

class PatientsTableModel : public DeskListModel
{
    Q_OBJECT
public:
    // The view's own sorting entry point stays callable beside the page's sort below.
    using DeskListModel::sort;

    enum Column {
        check,
        fileNumber,
        name,
        phone,
        age,
        therapist,
        status,
        balance,
        lastAppointment,
        nextAppointment,
        createdAt,
        sync,
    };

    explicit PatientsTableModel(QObject *parent = nullptr);

    void setPage(std::vector<PatientListItem> rows,
                 QStringList selected,
                 std::optional<PatientSort> sort);
    const std::vector<PatientListItem> &rows() const { return m_rows; }
    const QStringList &selected() const { return m_selected; }
    const std::optional<PatientSort> &sort() const { return m_sort; }
    bool isSelected(int row) const;
    // Whether the page has rows and all of them are selected.
    bool pageSelected() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    DeskListCell cell(int row, int column) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The sort field of a column head, none for the heads that do not sort.
    static std::optional<PatientSortField> sortFieldOf(int column);

private:
    std::vector<PatientListItem> m_rows;
    QStringList m_selected;
    std::optional<PatientSort> m_sort;
};

class PatientsTableView : public DeskListView
{
    Q_OBJECT
public:
    explicit PatientsTableView(PatientsTableModel *model, QWidget *parent = nullptr);

    PatientsTableModel *patientsModel() const { return m_model; }
    // Where a row's checkbox sits, in viewport coordinates (for tests and the gallery).
    QRect checkboxRect(int row) const;
    QRect headerCheckboxRect() const;
    QRect cellRect(int row, int column) const;
    // The look to paint for a row whose status, selection and hover ask for `target`: its
    // background and opacity move towards a new target over 160 ms, each row on its own,
    // followed by its patient's identifier.
    DeskRowLook rowLook(int row, const DeskRowLook &target) const;
    // What the row shows now; none before it was painted.
    std::optional<DeskRowLook> shownRowLook(int row) const;

signals:
    void opened(const QString &patientId);
    void rowToggled(const QString &patientId, bool selected);
    void pageToggled();
    void sortClicked(PatientSortField field);
    void phoneCopied(const QString &phone);

private:
    void cellClicked(const QModelIndex &index);

    PatientsTableModel *m_model;
    std::unique_ptr<DeskRowLooks> m_looks;
};

// The bordered, rounded block: the table, or the empty state in its place.
class PatientsTable : public QFrame
{
    Q_OBJECT
public:
    explicit PatientsTable(QWidget *parent = nullptr);

    PatientsTableView *view() const { return m_view; }
    PatientsTableModel *model() const { return m_model; }
    void setEmptyState(QWidget *empty);
    bool showsEmptyState() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PatientsTableModel *m_model;
    PatientsTableView *m_view;
    QStackedLayout *m_stack;
    QWidget *m_empty = nullptr;
};

}  // namespace navira
