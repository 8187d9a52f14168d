#pragma once

#include "features/auth/presentation/lock_text_input.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLineEdit;

namespace navira {

// Six one-digit cells, left to right whatever the reading direction, that mirror one text input.
// Persian and Arabic-Indic digits become Latin digits and everything else is dropped; a paste of
// several digits fills the cells from the first. The sixth digit typed runs the completion action,
// if any, once.
class OtpPinInput : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCells = 6;

    OtpPinInput(LockTextInput *input,
                std::function<void()> onCompleted,
                bool obscured,
                bool autofocus,
                QWidget *parent = nullptr);

    QLineEdit *cell(int index) const { return m_cells[index]; }
    // The cells' digits joined in order.
    QString digits() const;
    // Puts the focus in the first cell, ready for a fresh attempt.
    void focusFirst();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onChanged(int index, const QString &text);
    void focusCell(int index);
    void setCellText(int index, const QString &text);
    void publish();

    QPointer<LockTextInput> m_input;
    std::function<void()> m_onCompleted;
    std::array<QLineEdit *, kCells> m_cells{};
    bool m_autofocus = false;
    bool m_autofocusDone = false;
    bool m_writing = false;
    // The completion ran for the six digits the cells hold; it runs again only after a digit
    // was removed, so a key press in a full input is no new attempt.
    bool m_completionRan = false;
};

}  // namespace navira
