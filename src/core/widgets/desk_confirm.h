#pragma once

// Asks the user to confirm one consequential step; answers true only for the confirm button.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace navira {

class DeskColors;
class DeskFilledButton;

enum class DeskConfirmTone { danger, warning, primary };

struct DeskConfirmDetail
{
    QString label{};
    QString value{};
};

struct DeskConfirmOptions
{
    std::optional<QString> description{};
    std::vector<DeskConfirmDetail> details{};
    DeskConfirmTone tone = DeskConfirmTone::primary;
    std::vector<QString> warnings{};
};

// The direction a detail value is laid out in: its first strong character decides (Hebrew or
// Arabic-script letters right to left, ASCII letters left to right); right to left without one.
Qt::LayoutDirection deskDirectionOf(const QString &value);

// The content of the confirmation dialog.
class DeskConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    DeskConfirmDialog(const QString &confirmLabel,
                      const QString &title,
                      const DeskConfirmOptions &options,
                      QWidget *parent = nullptr);

    DeskFilledButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QColor toneColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    DeskConfirmTone m_tone;
    DeskFilledButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
    // Gives each part the colours of the theme in force.
    std::vector<std::function<void(const DeskColors &)>> m_recolour;
};

struct DeskConfirm
{
    static constexpr int kMaxWidth = 448;

    // Opens the dialog over `context`'s window (barrier black at 32 %). True only when the
    // confirm button was pressed; "انصراف", the barrier and Esc answer false. Enter presses the
    // confirm button, or "انصراف" when the tone is danger.
    static QCoro::Task<bool> show(QWidget *context,
                                  const QString &confirmLabel,
                                  const QString &title,
                                  DeskConfirmOptions options = {});
};

}  // namespace navira
