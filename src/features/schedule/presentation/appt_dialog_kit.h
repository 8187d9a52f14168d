#pragma once

// The one look of every small dialog that acts on appointments (cancel, no-show, reschedule,
// change therapist, block time, bulk shift, the local trail) and of the counter-payment drawer:
// the frame, the field caption, the selectable chip, the footer and the text-field look. The kit
// holds no state and no logic: each dialog decides what is selected, required, enabled or busy
// and passes it in. The fixed teal is the same in both themes.

#include "core/theme/desk_colors.h"
#include "core/widgets/desk_services.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace navira {

class DeskGlyphButton;

inline const QColor kApptTeal{0x10, 0x93, 0x85};
inline constexpr double kApptDialogWidth = 448;
inline constexpr double kApptWideDialogWidth = 720;
// Black at 32 %, behind every appointment dialog: dialogs open with
// `openDialog(context, kApptDialogBarrier)`.
inline const QColor kApptDialogBarrier{0, 0, 0, 82};

// Closes the dialog or panel `widget` stands in without a result, when the user may close it.
void closeApptDialog(const QWidget *widget);

// The frame: the title (and a subtitle when given) with a close button, and under them the body,
// which scrolls inside the frame when the window is too short for it.
class ApptDialogShell : public QWidget
{
    Q_OBJECT
public:
    ApptDialogShell(const QString &title,
                    const std::optional<QString> &subtitle,
                    QWidget *body,
                    double maxWidth = kApptDialogWidth,
                    QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }
    // The footer under the body, outside its scrolling: however long the body (a clinic's many
    // therapists), the buttons stay on screen. Null until one is set.
    QWidget *footer() const { return m_footer; }
    void setFooter(QWidget *footer);
    // The frame `inside` stands in, or null.
    static ApptDialogShell *of(QWidget *inside);
    QAbstractButton *closeButton() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QString title() const;
    // Whether a subtitle line is shown.
    bool hasSubtitle() const { return m_subtitle != nullptr; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    int m_maxWidth;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    DeskGlyphButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
};

// Sets `footer` under the body of the frame `inBody` stands in: the footer stays on screen while
// the body scrolls. Without a frame around `inBody`, nothing.
void pinApptDialogFooter(QWidget *inBody, QWidget *footer);

// A field's caption, with " *" in red when required or "  اختیاری" when optional.
class ApptFieldLabel : public QWidget
{
    Q_OBJECT
public:
    ApptFieldLabel(const QString &caption,
                   bool required = false,
                   bool optional = false,
                   QWidget *parent = nullptr);
    // The caption and its mark as read.
    QString text() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QLabel *m_caption = nullptr;
    QLabel *m_mark = nullptr;
    bool m_required = false;
};

// A selectable chip: teal with the surface colour when selected, subtle otherwise; the colour
// moves over 200 ms. A tap only reports; the dialog sets the new selection.
class ApptChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    ApptChoiceChip(const QString &label, bool selected, QWidget *parent = nullptr);
    ~ApptChoiceChip() override;
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    double m_blend = 0;  // 0 not selected … 1 selected
    std::unique_ptr<DeskAnimation> m_animation;
};

// "انصراف" and the primary button at the end of the row. Without a callback the primary button
// is dimmed to 40 % and ignores presses; busy, a spinner takes its label's place and "انصراف"
// is disabled.
class ApptDialogFooter : public QWidget
{
    Q_OBJECT
public:
    ApptDialogFooter(const QString &primaryLabel,
                     std::function<void()> onPrimary,
                     const QColor &primaryColor = kApptTeal,
                     const QString &cancelLabel = {},
                     bool busy = false,
                     QWidget *parent = nullptr);
    // The primary button in a colour of the theme (caution, danger): it follows a live switch.
    ApptDialogFooter(const QString &primaryLabel,
                     std::function<void()> onPrimary,
                     QColor (DeskColors::*tone)() const,
                     const QString &cancelLabel = {},
                     bool busy = false,
                     QWidget *parent = nullptr);

    void setPrimary(std::function<void()> onPrimary);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QAbstractButton *primaryButton() const { return m_primary; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void restyle();
    std::function<void()> m_onPrimary;
    QColor m_color;
    QColor (DeskColors::*m_tone)() const = nullptr;
    bool m_busy = false;
    QAbstractButton *m_primary = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// The text-field look of the appointment dialogs: dense, filled with the surface colour, 12 px
// padding, the hint in 13 px dim text, a radius-8 outline that turns teal on focus. Follows the
// theme when it changes.
void apptInputDecoration(QLineEdit *field, const QString &hint);

}  // namespace navira
