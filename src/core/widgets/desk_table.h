#pragma once

// The pieces list screens are built from: the page header with its count and actions, the list
// table (a model/view table of typed rows that scales to thousands of rows), the table's compact
// empty, error and loading forms, and the badge of a mirrored row's sync state.

#include "core/widgets/desk_skeleton.h"
#include "core/widgets/nv_glyphs.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace navira {

// What a cell of a list table shows: one line of text, or a badge.
struct DeskListCell
{
    DeskListCell(QString text = {}) : text(std::move(text)) {}
    static DeskListCell badge(DeskBadge::Look look);

    QString text;
    std::optional<DeskBadge::Look> badgeLook{};
};

// A column without its row type. A fixed width leaves the rest to the flexible columns, shared
// by their flex.
struct DeskListColumn
{
    QString label{};
    int flex = 1;
    std::optional<int> width{};
    Qt::Alignment align = Qt::AlignLeading;
    // Digits, codes and phone numbers read left to right inside their cell.
    bool ltr = false;
};

// Draws one line in a cell's box: elided, at the column's side, read left to right when the
// column says so.
void paintDeskListText(QPainter &p,
                       const QRect &box,
                       const QString &text,
                       const DeskListColumn &column,
                       Qt::LayoutDirection direction);

template<typename Row>
struct DeskColumn
{
    QString label{};
    std::function<DeskListCell(const Row &)> cell{};
    int flex = 1;
    std::optional<int> width{};
    Qt::Alignment align = Qt::AlignLeading;
    bool ltr = false;
};

// The rows of a list table as a Qt model: the view asks for the cells it paints, so a list of ten
// thousand rows makes no widget per row. Display, accessible text and alignment roles are
// answered from cell().
class DeskListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DeskListModel(std::vector<DeskListColumn> columns, QObject *parent = nullptr);

    const std::vector<DeskListColumn> &columns() const { return m_columns; }
    virtual DeskListCell cell(int row, int column) const = 0;

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<DeskListColumn> m_columns;
};

// The model of rows of one type, in the given order.
template<typename Row>
class DeskRowsModel final : public DeskListModel
{
public:
    explicit DeskRowsModel(std::vector<DeskColumn<Row>> columns, QObject *parent = nullptr)
        : DeskListModel(layoutsOf(columns), parent)
    {
        for (auto &column : columns)
            m_cells.push_back(std::move(column.cell));
    }

    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const std::vector<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    DeskListCell cell(int row, int column) const override
    {
        return m_cells[std::size_t(column)](m_rows[std::size_t(row)]);
    }

private:
    static std::vector<DeskListColumn> layoutsOf(const std::vector<DeskColumn<Row>> &columns)
    {
        std::vector<DeskListColumn> out;
        for (const auto &c : columns)
            out.push_back({c.label, c.flex, c.width, c.align, c.ltr});
        return out;
    }

    std::vector<std::function<DeskListCell(const Row &)>> m_cells;
    std::vector<Row> m_rows;
};

// The view of a list table: the theme's header, rows drawn by a delegate with the theme's tokens
// (body text, dividers, the hover tint, the keyboard's current row), columns sized from their
// widths and flex. No selection: Up, Down, Page Up, Page Down, Home and End move the current row,
// Enter and a click activate a row; every other key goes on to the screen.
class DeskListView : public QTableView
{
    Q_OBJECT
public:
    static constexpr int kSidePadding = 16;
    static constexpr int kCellGap = 12;

    explicit DeskListView(QWidget *parent = nullptr);

    void setListModel(DeskListModel *model);
    DeskListModel *listModel() const { return m_model; }
    int hoveredRow() const { return m_hovered; }
    int currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    // The row under a point of the viewport, or -1.
    int rowAtPoint(const QPoint &viewportPoint) const;
    // The cell's text box inside its section: the column's padding taken off.
    QRect cellContentRect(const QRect &cell, int column) const;
    int headerHeight() const;
    int rowHeight() const;
    QSize sizeHint() const override;

signals:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyThemeLook();
    void layoutColumns();
    void setHovered(int row);
    void moveToRow(int row);

    DeskListModel *m_model = nullptr;
    int m_hovered = -1;
    bool m_restyling = false;
};

// A list table: the rounded frame around the view, and the compact empty state in place of rows
// when there are none.
class DeskListFrame : public QFrame
{
    Q_OBJECT
public:
    explicit DeskListFrame(QWidget *parent = nullptr);

    DeskListView *view() const { return m_view; }
    QWidget *emptyState() const { return m_empty; }
    int rowCount() const;

protected:
    void setListModel(DeskListModel *model);
    virtual void rowActivated(int row) = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRowsOrEmpty();

    DeskListView *m_view = nullptr;
    QWidget *m_empty = nullptr;
};

// The table for rows of one type: no selection, no sorting; rows in the given order.
template<typename Row>
class DeskTable : public DeskListFrame
{
public:
    DeskTable(std::vector<DeskColumn<Row>> columns,
              std::function<void(const Row &)> onRowTap,
              QWidget *parent = nullptr)
        : DeskListFrame(parent)
        , m_model(new DeskRowsModel<Row>(std::move(columns), this))
        , m_onRowTap(std::move(onRowTap))
    {
        setListModel(m_model);
    }

    void setRows(std::vector<Row> rows) { m_model->setRows(std::move(rows)); }
    const std::vector<Row> &rows() const { return m_model->rows(); }
    DeskRowsModel<Row> *model() const { return m_model; }

protected:
    void rowActivated(int row) override
    {
        // The callback may replace the rows: hand it a copy.
        const Row value = m_model->rows()[std::size_t(row)];
        if (m_onRowTap)
            m_onRowTap(value);
    }

private:
    DeskRowsModel<Row> *m_model;
    std::function<void(const Row &)> m_onRowTap;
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
    // The badge's look, for a table cell.
    static DeskBadge::Look lookOf(const QString &syncState, const QWidget *context = nullptr);
};

}  // namespace navira
