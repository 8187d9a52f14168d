#pragma once

// The workspace's day view: one time line of the clinic day with a 320-px column per therapist,
// the day's appointments as blocks in side-by-side lanes where they overlap, the published slots
// shaded behind them, the present line and a hover line. One painted widget whatever it shows:
// columns, headers, the time axis and every block are laid out once per view and painted from
// the colour tokens; the pointer and the keyboard are mapped to a block, a header or a free
// quarter hour by hit-testing, and each of those is an accessible item of its own.
//
// The grid draws what it is given (render) and changes nothing itself: opening an appointment,
// its menu, the empty-slot menu, a reschedule and a new column order are signals that the
// workspace answers (see day_grid_wiring.h for the usual answers).

#include "features/appointments/domain/slot_availability.h"
#include "features/front_desk/domain/day_grid_rules.h"
#include "foundation/time/clock.h"
#include "foundation/time/timer_source.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QStaticText>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace navira {

class NvTicker;

struct FrontDeskDayGridView
{
    QDate day;
    std::vector<TherapistDemo> therapists;
    std::vector<AppointmentDemo> appointments;  // after the workspace's filters
    QStringList therapistOrder;                 // the saved column order
    GridDensity density = GridDensity::cozy;
    QString zone;                             // the clinic zone; empty reads as "Asia/Tehran"
    std::vector<BookableSlot> bookableSlots;  // empty while loading: no shading
    // Whether the person may move appointments: without it no block is dragged.
    bool mayReschedule = false;
    // Whether `bookableSlots` has come (or failed to): the columns settle their order then.
    bool slotsKnown = false;

    bool operator==(const FrontDeskDayGridView &) const = default;
};

class FrontDeskDayGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kHeaderRowHeight = kGridHeaderHeight + 1;  // with its divider
    static constexpr int kPagerButtonSize = 36;
    static constexpr int kNowTickMs = 30'000;
    // How long the pointer rests on a block before its tooltip shows, and how long a press must
    // be held still to open the block's menu.
    static constexpr int kTooltipDelayMs = 450;
    static constexpr int kLongPressMs = 500;

    // The colour of the time axis's hour (or half-hour) labels, drawn on the surface and on the
    // subtle surface of the hours gone by.
    static QColor axisLabelColor(bool dark, bool halfHour);

    // What a point of the viewport is over.
    struct Hit
    {
        enum class Kind { none, corner, axis, header, block, free, pagerLeft, pagerRight };
        Kind kind = Kind::none;
        int column = -1;
        int block = -1;   // index into blocks()
        int minute = -1;  // the snapped quarter hour of a free place
    };

    // What has the keyboard's focus inside the grid.
    struct Focus
    {
        // A pager button (column 0 the left button, 1 the right one) is reached by Tab after
        // the grid's own items, the next-page button first; the arrows go back to the items.
        enum class Kind { none, header, block, free, pager };
        Kind kind = Kind::none;
        int column = -1;
        int block = -1;
        int minute = 0;

        bool operator==(const Focus &) const = default;
    };

    // One laid-out appointment.
    struct Block
    {
        AppointmentDemo appointment;
        int column = 0;
        int lane = 0;
        int laneCount = 1;
        int startMinute = 0;
        int laneEndMinute = 0;
        GridBlockGeometry geometry;
        GridBlockFlags flags;
        std::optional<Instant> end;
        QString timeText;
    };

    struct Column
    {
        TherapistDemo therapist;
        std::vector<AppointmentDemo> appointments;
        std::vector<MinuteBand> workingBands;
        std::vector<MinuteBand> freeBands;
        int activeCount = 0;
        bool inSession = false;
        int firstBlock = 0;  // its blocks are blocks()[firstBlock, blockEnd)
        int blockEnd = 0;
        QString headerName;  // elided
        QString roomText;    // elided, empty without a room
        QString accessibleName;
        QStaticText nameStatic;
        QStaticText roomStatic;
        QStaticText countStatic;
    };

    // Without a clock or timers the grid reads the system clock and the UI event loop's timers.
    explicit FrontDeskDayGrid(std::shared_ptr<const Clock> clock = nullptr,
                              std::shared_ptr<TimerSource> timers = nullptr,
                              QWidget *parent = nullptr);
    ~FrontDeskDayGrid() override;

    // The only way in: lays the view out (nothing when it equals the one shown).
    void render(const FrontDeskDayGridView &view);
    const FrontDeskDayGridView &view() const { return m_view; }

    double pixelsPerMinute() const { return m_ppm; }
    QString zone() const;
    const std::vector<Column> &columns() const { return m_columns; }
    const std::vector<Block> &blocks() const { return m_blocks; }
    int blockOf(const QString &appointmentId) const;
    // A block's tooltip and what a screen reader says for it, made when asked: a day holds far
    // more blocks than anyone points at.
    QString blockTooltip(int block) const;
    QString blockAccessibleName(int block) const;
    std::optional<int> presentMinute() const { return m_presentMinute; }
    std::optional<int> hoverMinute() const { return m_hoverMinute; }
    Instant now() const { return m_now; }

    // Geometry in viewport coordinates (scroll and reading direction applied).
    QRect bodyRect() const;
    QRect axisRect() const;
    QRect headerRowRect() const;
    QRect columnRect(int column) const;  // the column's whole day
    QRect headerRect(int column) const;
    QRectF blockRect(int block) const;
    QRect pagerButtonRect(bool left) const;
    // A viewport point over the free space of a column at a minute (its middle across).
    QPoint pointAt(int column, int minute) const;
    double dayY(int minute) const;
    Hit hitAt(const QPoint &viewportPoint) const;
    // While a block is dragged: the minute its start would take if dropped now, which its moving
    // copy shows as its time.
    std::optional<int> dragMinute() const;
    ColumnPagerButtons pagerButtons() const;
    // The horizontal offset from the start edge, and its greatest value.
    int columnOffset() const;
    int maxColumnOffset() const;
    void setColumnOffset(int offset);

    const Focus &focusItem() const { return m_focus; }
    void setFocusItem(const Focus &focus);
    // What a screen reader says for the focus item.
    QString accessibleNameOf(const Focus &item) const;

    // What activating an item does (Enter, Space, or an assistive technology's press).
    void activateItem(const Focus &item);

    // Moves the present to `now` as the 30-second clock does.
    void tick();

signals:
    void appointmentOpened(const QString &appointmentId);
    void appointmentMenuRequested(const QString &appointmentId, const QPoint &globalPosition);
    // A free quarter hour was picked: the column's therapist, the grid day and the minute, and
    // the instant it stands for in the clinic zone.
    void emptySlotPicked(const QString &therapistId, QDate day, int minute, Instant start);
    // An appointment was dropped at another time of its own therapist's column.
    void rescheduleRequested(const AppointmentDemo &appointment, Instant newStart);
    // An appointment was dropped on another therapist's column: it stays where it was.
    void otherTherapistDropRefused(const AppointmentDemo &appointment);
    // The ids of the columns as now shown, after a header was dropped on another.
    void therapistOrderChanged(const QStringList &therapistIds);

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class DayGridAccessible;
    friend class DayGridItemAccessible;

    // A block moves by dragging only in a status that may move and with the permission to move it.
    bool isDraggable(const Block &block) const;

    struct Press
    {
        enum class Kind { none, block, header, free };
        Kind kind = Kind::none;
        Qt::MouseButton button = Qt::NoButton;
        int index = -1;  // block or column
        QPoint at;
        QPoint last;
        bool moved = false;
        bool held = false;  // a long press opened the block's menu: the rest of it does nothing
    };

    // A block's lines as painted: elided to its width and laid out, only once it is first
    // painted (a busy day holds far more blocks than a desk shows).
    struct BlockFace
    {
        bool laid = false;
        QString nameLine;     // elided
        QString detailsLine;  // elided muted tail of the name line
        QString goalLine;     // elided
        QString compactName;  // elided
        QStaticText timeLine;
        QStaticText nameStatic;
        QStaticText detailsStatic;
        QStaticText goalStatic;
        QStaticText minutesStatic;
        QStaticText compactStatic;
    };

    void layoutView();
    // Whether an appointment of the column that counts toward its load runs at the present.
    bool inSessionNow(const Column &column) const;
    const BlockFace &faceOf(int block);
    void refreshFonts();
    void updatePresent();
    void updateScrollBars();
    void centreOnNowOnce();
    void setHoverMinute(std::optional<int> minute);
    void updateHoverStrip(std::optional<int> minute);
    void updatePresentStrip(std::optional<int> minute);
    int columnAtX(int x) const;
    int columnX(int column) const;
    Instant wallInstant(QDate day, int minute) const;
    std::optional<Instant> dropStart(const Block &block, int minute) const;
    void finishBlockDrag(const QPoint &pointer);
    void finishHeaderDrag(const QPoint &pointer);
    void pageColumns(bool left);
    // The page buttons on show in Tab order, the next-page one first.
    std::vector<Focus> pagerStops() const;
    void leavePager();
    void pickFree(const Hit &hit);
    void armTooltip(int block, const QPoint &globalPosition);
    void cancelTooltip();
    void moveFocus(int dx, int dy);
    void announceFocus();
    void bringIntoView(const QRect &area);
    QRect focusRect(const Focus &item) const;

    // The theme's colours, read once per paint.
    struct PaintColors
    {
        bool dark = false;
        QColor surface, surfaceSubtle, surfaceMuted, strong, muted, subtle, borderSoft,
            borderStrong, outlineSoft, caution, success, danger, dangerBg, dangerBorder, working,
            line;

        bool operator==(const PaintColors &) const = default;
    };

    // The minute a dragged block's start lands on under the pointer.
    int landingMinute(const QPoint &pointer) const;
    void paintColumnBackground(QPainter &p, int column, const QRect &exposed);
    void paintDayLines(QPainter &p, const QRect &exposed);
    void paintColumn(QPainter &p, int column, const QRect &exposed);
    // `voidedShade`: a voided block is drawn at 55 % opacity here (false: its raster, which takes
    // that opacity as a whole when it is drawn).
    // `timeLine`: the time to show in place of the block's own (its moving copy's new time).
    void paintBlock(QPainter &p,
                    int index,
                    const QRectF &area,
                    double opacity,
                    bool voidedShade = true,
                    const QStaticText *timeLine = nullptr);
    // The block in two layers: its frame (ground, outline, accent, unpaid bar), which draws no
    // text and reads only the block and the paint's colours, so any thread may draw it; then its
    // face (dot, texts, glyphs), which draws texts laid out on the GUI thread, and only there.
    void paintBlockFrame(
        QPainter &p, int index, const QRectF &area, double opacity, bool voidedShade) const;
    void paintBlockFace(QPainter &p,
                        int index,
                        const QRectF &area,
                        double opacity,
                        bool voidedShade,
                        const QStaticText *timeLine);
    // The block from its raster, made on first use: a repaint copies finished pixels instead of
    // laying out boxes, outlines, glyphs and texts again.
    void paintBlockRaster(QPainter &p, int index, const QRectF &area, double opacity);
    // The block drawn into a raster of its own (`local`: its box inside the raster).
    QImage blockRasterOf(int index, const QRectF &local, qreal dpr);
    // The block's frame alone in a raster of its own, for any thread.
    QImage blockFrameRasterOf(int index, const QRectF &local, qreal dpr) const;
    // The block's face drawn over its frame's raster, on the GUI thread.
    void paintBlockFaceInto(QImage &raster, int index, const QRectF &local);
    // Keeps a raster made for this paint within the budget, the oldest let go first.
    void keepBlockRaster(int index, QImage raster);
    // Makes at once the rasters that the blocks of `shownColumns` in `exposed` lack.
    void makeBlockRasters(const std::vector<int> &shownColumns, const QRect &exposed);
    void dropBlockRaster(int index);
    void dropBlockRasters();
    void paintHeader(QPainter &p, int column);
    void paintAxis(QPainter &p, const QRect &exposed);
    void paintPager(QPainter &p);
    void paintChip(QPainter &p, int minute, const QColor &fill, bool bold);

    // Accessible items: headers, then blocks, then free quarter hours column by column.
    int accessibleChildCount() const;
    Focus accessibleItemAt(int index) const;
    int accessibleIndexOf(const Focus &item) const;
    QAccessibleInterface *accessibleItem(int index);
    void clearAccessibleItems();

    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    TimerId m_tickTimer = 0;

    FrontDeskDayGridView m_view;
    bool m_rendered = false;
    double m_ppm = 1.2;
    Instant m_now;
    std::optional<int> m_presentMinute;
    std::optional<int> m_hoverMinute;
    std::optional<QDate> m_lastCentredDay;
    std::vector<Column> m_columns;
    // The column order settled for a day and a saved order, once the day's hours were known: a
    // later layout keeps those columns where they stand.
    QDate m_settledDay;
    QStringList m_settledSavedOrder;
    QStringList m_settledColumns;
    std::vector<Block> m_blocks;
    std::vector<BlockFace> m_faces;  // one per block
    // What the faces and rasters of the blocks were made for: a new view keeps those of the
    // blocks it shows unchanged only while these are the same.
    QString m_laidZone;
    bool m_laidRtl = false;
    double m_laidPpm = 0;
    // Blocks whose end has not passed: the ones the clock can turn overdue.
    Focus m_focus;

    Press m_press;
    ScopedTimer m_longPress;
    ScopedTimer m_tooltipTimer;
    int m_tooltipBlock = -1;
    QPoint m_tooltipAt;  // global
    Focus m_bodyFocus;   // where the focus was before Tab took it to the page buttons
    QPoint m_dragPointer;
    QPointF m_grabOffset;
    int m_dropColumn = -1;
    int m_headerDropColumn = -1;

    std::unique_ptr<NvTicker> m_pageTicker;
    int m_pageFrom = 0;
    int m_pageTo = 0;
    int m_pageMs = 240;

    QFont m_timeFont;
    QFont m_nameFont;
    QFont m_smallFont;
    QFont m_headerFont;
    QFont m_axisFont;
    QFont m_axisHalfFont;
    QFont m_chipFont;
    PaintColors m_colors;
    std::vector<TimeAxisLabel> m_axis;
    std::vector<QStaticText> m_axisLabels;  // the texts of m_axis
    QStaticText m_cornerText;

    std::map<int, QAccessible::Id> m_accessibleItems;

    // The blocks' rasters (one per block, null until painted) within a memory budget: the
    // oldest are let go first.
    static constexpr qint64 kRasterBudgetBytes = 32 * 1024 * 1024;
    std::vector<QImage> m_blockRasters;
    std::vector<quint64> m_rasterPaint;  // the paint that last drew each raster
    quint64 m_paintSerial = 0;
    std::deque<int> m_rasterOrder;
    qint64 m_rasterBytes = 0;
    PaintColors m_rasterColors;  // what the rasters were drawn in
};

}  // namespace navira
