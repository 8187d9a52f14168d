#pragma once

#include "core/forms/desk_form_field.h"
#include "core/forms/desk_submit_button.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace navira {

// A column of fields with the form's own error line at its end, and the one way a form is sent:
// submit() checks every field's rules, shows each message under its field and puts the focus on
// the first refused field; only a form without errors reaches the handler. Enter anywhere in
// the form submits it (Enter on a focused button presses that button instead, and Enter in a
// field made to move on goes to the next field), and so does the submit button, which may sit
// outside the column (a dialog's footer).
//
// The handler starts the work; the owner marks the form busy while it runs (fields read-only,
// the submit button turning, other marked controls disabled) and shows a refusal with setError
// on the form or on the field it concerns. A busy form does not submit again.
class DeskForm : public QWidget
{
    Q_OBJECT
public:
    explicit DeskForm(QWidget *parent = nullptr);

    // A new field at the end of the column.
    DeskFormField *addField(const QString &label, DeskFieldOptions options = {});
    // Any other content of the column (a hint, a switch), at its end.
    void addWidget(QWidget *widget);
    void addSpacing(int size);
    const std::vector<DeskFormField *> &fields() const { return m_fields; }

    void setSubmitButton(DeskSubmitButton *button);
    DeskSubmitButton *submitButton() const { return m_submit; }
    void onSubmit(std::function<void()> handler) { m_handler = std::move(handler); }

    // Validates and, when every field passes, calls the handler. Returns whether it did.
    bool submit();

    // An answer that concerns no single field (a lockout, a refusal of the whole form).
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return m_error; }
    QLabel *errorLine() const { return m_errorLine; }
    // Clears the form's error and every field's.
    void clearErrors();

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Disabled while the form is busy (a cancel button).
    void disableWhileBusy(QWidget *widget);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
    std::vector<DeskFormField *> m_fields;
    QPointer<DeskSubmitButton> m_submit;
    std::vector<QPointer<QWidget>> m_busyDisabled;
    std::function<void()> m_handler;
    QLabel *m_errorLine = nullptr;
    std::optional<QString> m_error;
    bool m_busy = false;
};

}  // namespace navira
