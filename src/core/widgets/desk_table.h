#pragma once

// The pieces list screens are built from: the page header with its count and actions, a
// keyboard-focusable table of typed rows whose columns draw their own cells, the table's
// compact empty, error and loading forms, and the badge of a mirrored row's sync state.

#include "core/widgets/desk_skeleton.h"
#include "core/widgets/nv_glyphs.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

class DeskAnimation;

// A label that cuts its one line with an ellipsis when it does not fit.
class DeskElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DeskElidedLabel(const QString &text, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_full;
};

// A cell text in the table's body style (13 px, deskTextBody), one line, ellipsis.
DeskElidedLabel *deskTableText(const QString &text);

// The untyped part of a column.
struct DeskColumnLayout
{
    QString label{};
    int flex = 1;
    std::optional<int> width{};  // when given, flex is not used
    Qt::Alignment align = Qt::AlignLeading;
    bool ltr = false;
};

template<typename Row>
struct DeskColumn
{
    QString label{};
    std::function<QWidget *(const Row &)> cell{};
    int flex = 1;
    std::optional<int> width{};
    Qt::Alignment align = Qt::AlignLeading;
    bool ltr = false;
};

// One row of the table: a button for assistive technology, never selected.
class DeskTableRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DeskTableRow(QWidget *parent = nullptr);
    ~DeskTableRow() override;

    double hoverProgress() const;
    QString key{};

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::unique_ptr<DeskAnimation> m_hover;
};

// The table without its row type.
class DeskTableView : public QFrame
{
    Q_OBJECT
public:
    explicit DeskTableView(std::vector<DeskColumnLayout> columns, QWidget *parent = nullptr);
    ~DeskTableView() override;

    int rowCount() const { return int(m_rowWidgets.size()); }
    DeskTableRow *rowWidget(int index) const;
    QWidget *headerWidget() const { return m_header; }
    QWidget *emptyState() const { return m_empty; }
    // The cell container of (row, column); row -1 is the header.
    QWidget *cellBox(int row, int column) const;

protected:
    // Rebuilds the rows for the given keys, keeping the row widget (and its hover state) of a
    // key that stays.
    void rebuild(const std::vector<QString> &keys);
    virtual QWidget *makeCell(int row, int column) = 0;
    virtual void rowTapped(int row) = 0;

    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillRow(QWidget *row, int index);
    QWidget *cellContainer(int column, QWidget *content, QWidget *parent);

    std::vector<DeskColumnLayout> m_columns;
    QWidget *m_header = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_rowsBox = nullptr;
    std::vector<DeskTableRow *> m_rowWidgets;
};

// The table for rows of one type: no selection, no sorting; rows in the given order.
template<typename Row>
class DeskTable : public DeskTableView
{
public:
    DeskTable(std::vector<DeskColumn<Row>> columns,
              std::function<void(const Row &)> onRowTap,
              std::function<QString(const Row &)> rowKey,
              QWidget *parent = nullptr)
        : DeskTableView(layoutsOf(columns), parent)
        , m_columns(std::move(columns))
        , m_onRowTap(std::move(onRowTap))
        , m_rowKey(std::move(rowKey))
    {
        rebuild({});
    }

    void setRows(std::vector<Row> rows)
    {
        m_rows = std::move(rows);
        std::vector<QString> keys;
        keys.reserve(m_rows.size());
        for (const Row &row : m_rows)
            keys.push_back(m_rowKey(row));
        rebuild(keys);
    }
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    QWidget *makeCell(int row, int column) override { return m_columns[column].cell(m_rows[row]); }
    void rowTapped(int row) override
    {
        // The callback may replace the rows: hand it a copy.
        const Row value = m_rows[row];
        m_onRowTap(value);
    }

private:
    static std::vector<DeskColumnLayout> layoutsOf(const std::vector<DeskColumn<Row>> &columns)
    {
        std::vector<DeskColumnLayout> out;
        for (const auto &c : columns)
            out.push_back({c.label, c.flex, c.width, c.align, c.ltr});
        return out;
    }

    std::vector<DeskColumn<Row>> m_columns;
    std::function<void(const Row &)> m_onRowTap;
    std::function<QString(const Row &)> m_rowKey;
    std::vector<Row> m_rows;
};

// The table's own compact empty form (not the panel DeskEmptyState).
class DeskTableEmptyState : public QWidget
{
    Q_OBJECT
public:
    DeskTableEmptyState(const QString &message, NvGlyphId glyph, QWidget *parent = nullptr);
};

// The table's own compact error form (not the panel DeskErrorState).
class DeskTableErrorState : public QWidget
{
    Q_OBJECT
public:
    explicit DeskTableErrorState(const QString &message, QWidget *parent = nullptr);
};

// The list placeholder of a table: 6 skeleton rows behind the 180 ms delay.
class DeskTableLoading : public DeskListSkeleton
{
    Q_OBJECT
public:
    using DeskListSkeleton::DeskListSkeleton;
};

// A count in Persian digits and its unit, on a pill.
class DeskCountBadge : public QLabel
{
    Q_OBJECT
public:
    DeskCountBadge(int count, const QString &unit, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class DeskPageHeader : public QWidget
{
    Q_OBJECT
public:
    DeskPageHeader(const QString &title,
                   std::optional<QString> subtitle = std::nullopt,
                   std::optional<int> count = std::nullopt,
                   std::vector<QWidget *> actions = {},
                   QWidget *parent = nullptr);

    DeskCountBadge *countBadge() const { return m_count; }

private:
    DeskCountBadge *m_count = nullptr;
};

// The sync state of a mirrored row as a badge with a dot.
class DeskSyncBadge : public DeskBadge
{
    Q_OBJECT
public:
    explicit DeskSyncBadge(const QString &syncState, QWidget *parent = nullptr);

    static QString labelOf(const QString &syncState);
};

}  // namespace navira
