#pragma once

// The day view's pulse: how many of the day's appointments are settled, and two warning chips
// (past their time without a decision; completed without a recorded payment), each opening a
// short list that leads to the appointment.

#include "core/widgets/nv_glyphs.h"
#include "features/appointments/domain/day_attention.h"
#include "foundation/time/instant.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QStandardItemModel;

namespace navira {

class NvIcon;

struct DayPulseView
{
    std::vector<AppointmentDemo> appointments;  // after the workspace's filters
    QString zone;
    Instant now;

    bool operator==(const DayPulseView &) const = default;
};

// A chip's popover: the explanation, then at most the first eight appointments of its list, their
// times in `timeColor` (read again after a live theme switch: the chip's ink follows the theme).
class PulseListPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMostRows = 8;

    PulseListPanel(const QString &explanation,
                   const std::vector<AppointmentDemo> &appointments,
                   const QString &zone,
                   std::function<QColor()> timeColor,
                   QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    int rowCount() const;

signals:
    void appointmentChosen(const QString &appointmentId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
};

class PulseChip : public QAbstractButton
{
    Q_OBJECT

public:
    PulseChip(QWidget *parent = nullptr);

    void setLook(NvGlyphId glyph, const QColor &ink, const QColor &fill);
    QSize sizeHint() const override;
    QColor ink() const { return m_ink; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NvGlyphId m_glyph{};
    QColor m_ink;
    QColor m_fill;
};

class DayPulseStrip : public QWidget
{
    Q_OBJECT

public:
    explicit DayPulseStrip(QWidget *parent = nullptr);
    ~DayPulseStrip() override;

    void render(const DayPulseView &view);
    // Compact: each warning chip shows its count alone (its words in its tooltip), so that the
    // toolbar keeps one row where its other controls need the room.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The width the strip takes with its chips' words shown, and with their counts alone,
    // whatever it shows now.
    int fullWidth() const;
    int compactWidth() const;
    const DayPulseView &view() const { return m_view; }
    const DayAttention &attention() const { return m_attention; }

    QLabel *summary() const { return m_summaryText; }
    PulseChip *overdueChip() const { return m_overdue; }
    PulseChip *unpaidChip() const { return m_unpaid; }
    PulseListPanel *openPanel() const { return m_panel; }
    void toggleChip(PulseChip *chip);

    // Opening an appointment from a list; the workspace hands it to the appointment's opener.
    std::function<void(const QString &)> onOpenAppointment;

private:
    DayPulseView m_view;
    DayAttention m_attention;
    NvIcon *m_summaryIcon = nullptr;
    QLabel *m_summaryText = nullptr;
    PulseChip *m_overdue = nullptr;
    PulseChip *m_unpaid = nullptr;
    QPointer<QWidget> m_popup;
    QPointer<PulseListPanel> m_panel;
    PulseChip *m_popupChip = nullptr;
    bool m_compact = false;

    void showChipTexts();
    // The strip's width with each shown chip reading `text(chip)`.
    int widthWith(const std::function<QString(const PulseChip *)> &text) const;
};

}  // namespace navira
