#pragma once

#include "core/screen/desk_overlay_screen.h"
#include "features/settings/application/settings_events.h"

#include <QCoroTask>
#include <QString>

class QAbstractButton;

namespace navira {

class DeskForm;
class DeskFormField;
class DeskSubmitButton;

// Replaces the device PIN: collects the current PIN, the new one and its repetition, compares
// the two new entries itself and leaves every other check (and the lockout) to the lock
// controller, whose refusal shows on the form. Closes with true once the PIN was changed, with
// false on "انصراف"; it never closes on a refusal.
class ChangePinDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    ChangePinDialog(state::ProviderContainer &container,
                    SettingsSessionEvents events,
                    QWidget *parent = nullptr);

    // Opens the dialog over `context`'s window: true only when the PIN was changed.
    static QCoro::Task<bool> show(QWidget *context,
                                  state::ProviderContainer &container,
                                  SettingsSessionEvents events);

    DeskForm *form() const { return m_form; }
    DeskFormField *currentField() const { return m_current; }
    DeskFormField *newField() const { return m_new; }
    DeskFormField *repeatField() const { return m_repeat; }
    DeskSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void submit();

    SettingsSessionEvents m_events;
    DeskForm *m_form = nullptr;
    DeskFormField *m_current = nullptr;
    DeskFormField *m_new = nullptr;
    DeskFormField *m_repeat = nullptr;
    DeskSubmitButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

}  // namespace navira
