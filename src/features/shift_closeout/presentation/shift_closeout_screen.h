#pragma once

// The page of "/shift-closeout": the report of the clinic's today as a verdict band, today's
// receipts, the open work and the hand-off notes, the latest save of the day, and the page's three
// actions (save on this workstation, print the shift report, refresh).

#include "core/screen/desk_screen.h"
#include "core/widgets/nv_glyphs.h"
#include "features/shift_closeout/application/shift_closeout_providers.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace navira {

class DeskCard;

struct ShiftCloseoutView
{
    ShiftCloseoutReportValue report = ShiftCloseoutReportValue::loading();
    std::optional<SavedShiftCloseout> saved;

    bool operator==(const ShiftCloseoutView &) const = default;
};

enum class CloseoutTone { danger, caution, success };

// The verdict band's tone and glyph.
struct CloseoutBand
{
    CloseoutTone tone = CloseoutTone::caution;
    NvGlyphId glyph = NvGlyphId::Pending;

    bool operator==(const CloseoutBand &) const = default;
};
CloseoutBand closeoutBandOf(CloseoutSyncState verdict, bool isClean);

class ShiftCloseoutScreen : public DeskScreen
{
    Q_OBJECT

public:
    explicit ShiftCloseoutScreen(state::ProviderContainer &container, QWidget *parent = nullptr);

    // Follows the report and the day's latest save.
    void bind();
    void render(const ShiftCloseoutView &view);
    const ShiftCloseoutView &view() const { return m_view; }

    // The page's actions, on the report shown.
    void save();
    void print();
    void refresh();
    void addHandoffNote();

    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *printButton() const { return m_print; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QPlainTextEdit *handoffField() const { return m_handoffField; }
    QAbstractButton *handoffButton() const { return m_handoffButton; }
    bool isAddingNote() const { return m_busy; }
    // The band as drawn; none while the report is not shown.
    std::optional<CloseoutBand> band() const { return m_band; }
    // The open-work rows in order; each one's title is its accessible name.
    const std::vector<QAbstractButton *> &openRows() const { return m_openRows; }
    // The state panel shown instead of the report (loading or failed), or null.
    QWidget *statePanel() const { return m_statePanel; }
    DeskCard *savedCard() const { return m_savedCard; }
    // Every text the page shows now, in layout order.
    QStringList shownTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void buildReport(QVBoxLayout *column, const ShiftCloseoutReport &report);
    void setBusy(bool busy);

    ShiftCloseoutView m_view;
    bool m_rendered = false;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_statePanel = nullptr;
    DeskCard *m_savedCard = nullptr;
    QAbstractButton *m_save = nullptr;
    QAbstractButton *m_print = nullptr;
    QAbstractButton *m_refresh = nullptr;
    std::vector<QAbstractButton *> m_openRows;
    std::optional<CloseoutBand> m_band;
    // The hand-off card's editor lives as long as the page, so a new report keeps what is typed.
    QWidget *m_handoffEditor = nullptr;
    QPlainTextEdit *m_handoffField = nullptr;
    QLabel *m_handoffCounter = nullptr;
    QAbstractButton *m_handoffButton = nullptr;
    bool m_busy = false;
};

}  // namespace navira
