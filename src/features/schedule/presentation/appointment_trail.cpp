/*
 * Fills two tables, one from outbox rows and one from status history rows, with a time column in
 * Jalali form in each. Each constructor defines its columns as functions from a row to a cell and
 * then calls setRows({}), so the widget starts in a proper empty state. setRows() moves the rows
 * into the table, which keeps them and hands them back through rows(), and then fixes the table's
 * height to fit.
 */
#include "features/schedule/presentation/appointment_trail.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_table.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/domain/appointment_panel_rules.h"

#include <QLabel>
#include <QVBoxLayout>

namespace navira {

namespace panel_texts = appointment_panel_texts;

namespace {

// Fits a short list's frame to its rows: the panel scrolls, not the table.
template<typename Row>
void fitTrailTable(DeskTable<Row> *table)
{
    // Reads the count from the table, so it must run after setRows(). With a 30 px header and 40
    // px rows, three rows give 30 + 3 * 40 + 4 = 154 px.
    const int rows = int(table->rows().size());
    table->setFixedHeight(table->view()->headerHeight() + rows * table->view()->rowHeight() + 4);
}

// Turns a stored status into label and tone through trailStateOf() and picks the colours from the
// theme of the given widget.
DeskBadge::Look trailBadge(const QString &status, const QWidget *context)
{
    const DeskColors colors(context);
    const TrailState state = trailStateOf(status);
    DeskBadge::Look look;
    look.label = state.label;
    // The prefix tells a screen reader what the short label is about.
    look.semanticLabel = panel_texts::kTrailStatePrefix + state.label;
    switch (state.tone) {
        case TrailTone::synced:
            look.color = colors.deskSuccess();
            look.background = colors.deskSuccessBg();
            break;
        case TrailTone::review:
            look.color = colors.deskDanger();
            look.background = colors.deskDangerBg();
            break;
        case TrailTone::failed:
            // A fixed red that, unlike the other tones, does not come from the theme. It sets a
            // failed row apart from one in review, which has the same background.
            look.color = QColor(0xBF, 0x36, 0x36);
            look.background = colors.deskDangerBg();
            break;
        case TrailTone::queued:
            look.color = colors.deskCaution();
            look.background = colors.deskCautionBg();
            break;
    }
    return look;
}

}  // namespace

AppointmentTrailList::AppointmentTrailList(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_table = new DeskTable<db::SyncOutboxData>(
        {
            {panel_texts::kColumnAction,
             [](const db::SyncOutboxData &row) { return DeskListCell(row.localSummary); },
             3},
            {panel_texts::kColumnState,
             [this](const db::SyncOutboxData &row) {
                 // Looks the colours up whenever the cell is made, against this widget, instead of
                 // keeping those of construction time.
                 return DeskListCell::badge(trailBadge(row.status, this));
             },
             2},
            {panel_texts::kColumnTime,
             [](const db::SyncOutboxData &row) {
                 return DeskListCell(PersianDateTime::jalaliDateTimeIsolated(row.createdAtLocal));
             },
             3},
        },
        {},
        this);
    column->addWidget(m_table);
    // Takes the table's place while there are no rows; setRows() shows exactly one of the two.
    m_empty = deskPlainLabel(panel_texts::kNoTrail,
                             AppTheme::current().bodySmall,
                             DeskColors(this).deskTextMuted(),
                             this);
    m_empty->setContentsMargins(0, 16, 0, 16);
    column->addWidget(m_empty);
    setRows({});
}

void AppointmentTrailList::setRows(std::vector<db::SyncOutboxData> rows)
{
    // Read before the move below, after which the vector's content can no longer be relied on.
    const bool empty = rows.empty();
    m_table->setRows(std::move(rows));
    fitTrailTable(m_table);
    m_table->setVisible(!empty);
    m_empty->setVisible(empty);
}

const std::vector<db::SyncOutboxData> &AppointmentTrailList::rows() const
{
    return m_table->rows();
}

AppointmentHistoryList::AppointmentHistoryList(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new DeskTable<db::AppointmentStatusHistoryData>(
        {
            {panel_texts::kColumnState,
             [](const db::AppointmentStatusHistoryData &row) {
                 return DeskListCell(statusHistoryLine(row.oldStatus, row.newStatus));
             },
             4},
            {panel_texts::kColumnTime,
             [](const db::AppointmentStatusHistoryData &row) {
                 return DeskListCell(PersianDateTime::jalaliDateTimeIsolated(row.changedAt));
             },
             3},
        },
        {},
        this);
    column->addWidget(m_table);
    // Sets the height for zero rows, so the table does not start at its default size.
    setRows({});
}

// There is no line for the empty case here: without rows the table stays visible, shrunk to its
// header and the 4 px.
void AppointmentHistoryList::setRows(std::vector<db::AppointmentStatusHistoryData> rows)
{
    m_table->setRows(std::move(rows));
    fitTrailTable(m_table);
}

const std::vector<db::AppointmentStatusHistoryData> &AppointmentHistoryList::rows() const
{
    return m_table->rows();
}

}  // namespace navira
