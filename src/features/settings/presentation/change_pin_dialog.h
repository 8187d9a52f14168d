#pragma once

#include "features/settings/application/settings_events.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace navira {

class DeskProgressRing;

// Replaces the device PIN: collects the current PIN, the new one and its repetition, compares
// the two new entries itself and leaves every other check (and the lockout) to the lock
// controller, whose answer it shows. Closes with true once the PIN was changed, with false on
// "انصراف"; it never closes on a refusal.
class ChangePinDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    explicit ChangePinDialog(SettingsSessionEvents events, QWidget *parent = nullptr);

    // Opens the dialog over `context`'s window: true only when the PIN was changed.
    static QCoro::Task<bool> show(QWidget *context, SettingsSessionEvents events);

    QLineEdit *currentField() const { return m_current; }
    QLineEdit *newField() const { return m_new; }
    QLineEdit *repeatField() const { return m_repeat; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    std::optional<QString> error() const { return m_error; }
    bool isBusy() const { return m_busy; }

    // What "ثبت" and Enter in the last field do.
    void submit();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setError(std::optional<QString> error);
    void setBusy(bool busy);
    void answered(const std::optional<QString> &refusal);

    SettingsSessionEvents m_events;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_repeat = nullptr;
    QLabel *m_errorLabel = nullptr;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
    DeskProgressRing *m_spinner = nullptr;
    std::optional<QString> m_error;
    bool m_busy = false;
};

}  // namespace navira
