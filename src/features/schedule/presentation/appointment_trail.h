#pragma once

// The two histories of one appointment as list tables: the actions this workstation queued for
// it with how far each got in syncing (the local trail), and the status changes the server
// recorded. Both show what they are given; the panel and the trail dialog feed them.

#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/sync_tables.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace navira {

template<typename Row>
class DeskTable;

class AppointmentTrailList : public QWidget
{
    Q_OBJECT
public:
    explicit AppointmentTrailList(QWidget *parent = nullptr);
    // Newest first, as read.
    void setRows(std::vector<db::SyncOutboxData> rows);
    const std::vector<db::SyncOutboxData> &rows() const;
    // "تغییری ثبت نشده." while there are no rows.
    QLabel *emptyLine() const { return m_empty; }
    DeskTable<db::SyncOutboxData> *table() const { return m_table; }

private:
    DeskTable<db::SyncOutboxData> *m_table = nullptr;
    QLabel *m_empty = nullptr;
};

class AppointmentHistoryList : public QWidget
{
    Q_OBJECT
public:
    explicit AppointmentHistoryList(QWidget *parent = nullptr);
    void setRows(std::vector<db::AppointmentStatusHistoryData> rows);
    const std::vector<db::AppointmentStatusHistoryData> &rows() const;

private:
    DeskTable<db::AppointmentStatusHistoryData> *m_table = nullptr;
};

}  // namespace navira
