/*
 * Lays out form fields above one error line and runs them through a single submit path. The submit
 * button and the Enter key both end in submit(), which clears the old form error, validates the
 * fields and then calls the handler. The busy flag gates that path and is passed on to the fields,
 * the submit button and the registered widgets.
 */
#include "core/forms/desk_form.h"

#include "core/forms/desk_submit_button.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace navira {

DeskForm::DeskForm(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_errorLine
        = deskPlainLabel(QString(), AppTheme::current().bodyMedium, &DeskColors::deskDanger, this);
    m_errorLine->setObjectName(QStringLiteral("deskFormError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    m_column->addWidget(m_errorLine);
}

DeskFormField *DeskForm::addField(const QString &label, DeskFieldOptions options)
{
    auto *field = new DeskFormField(label, std::move(options), this);
    addWidget(field);
    m_fields.push_back(field);
    return field;
}

// The constructor has already added the error line, so count() is at least 1. With three items the
// new one goes in at index 2 and the error line moves to 3.
void DeskForm::addWidget(QWidget *widget)
{
    // The form's error line stays last.
    m_column->insertWidget(m_column->count() - 1, widget);
}

void DeskForm::addSpacing(int size)
{
    m_column->insertSpacing(m_column->count() - 1, size);
}

void DeskForm::setSubmitButton(DeskSubmitButton *button)
{
    // Without this a replaced button would go on submitting the form.
    if (m_submit)
        disconnect(m_submit, nullptr, this, nullptr);
    m_submit = button;
    if (button) {
        button->setBusy(m_busy);
        connect(button, &QAbstractButton::clicked, this, [this] { submit(); });
    }
}

bool DeskForm::submit()
{
    if (m_busy)
        return false;
    setError(std::nullopt);
    DeskFormField *firstRefused = nullptr;
    for (DeskFormField *field : m_fields) {
        // validate() stands first so that it runs for every field; with the operands swapped,
        // checking would stop at the first refusal.
        if (field->validate() && !firstRefused)
            firstRefused = field;
    }
    if (firstRefused) {
        firstRefused->input()->setFocus(Qt::OtherFocusReason);
        firstRefused->input()->selectAll();
        return false;
    }
    if (m_handler)
        m_handler();
    return true;
}

void DeskForm::setError(const std::optional<QString> &error)
{
    m_error = error;
    deskShowFormError(m_errorLine, nullptr, error);
}

void DeskForm::clearErrors()
{
    setError(std::nullopt);
    for (DeskFormField *field : m_fields)
        field->setError(std::nullopt);
}

void DeskForm::setBusy(bool busy)
{
    m_busy = busy;
    // Read-only rather than disabled: the focus and the typed text stay where they were.
    for (DeskFormField *field : m_fields)
        field->input()->setReadOnly(busy);
    if (m_submit)
        m_submit->setBusy(busy);
    // The guarded pointers become null when a widget is deleted elsewhere, so the form need not be
    // told.
    for (const QPointer<QWidget> &widget : m_busyDisabled) {
        if (widget)
            widget->setEnabled(!busy);
    }
}

void DeskForm::disableWhileBusy(QWidget *widget)
{
    m_busyDisabled.emplace_back(widget);
    // Applies the current state at once, for a widget registered while work is already running.
    widget->setEnabled(!m_busy);
}

void DeskForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the repeat check, so repeated presses do not travel on to a parent such as a
    // dialog either.
    event->accept();
    // A held key sends the form once.
    if (event->isAutoRepeat())
        return;
    QWidget *focus = QApplication::focusWidget();
    // The submit button is left out here and falls through to submit() below.
    if (auto *button = qobject_cast<QAbstractButton *>(focus);
        button && isAncestorOf(button) && button != m_submit.data()) {
        button->click();
        return;
    }
    for (DeskFormField *field : m_fields) {
        if (field->enterMovesOn() && focus == field->input()) {
            focusNextChild();
            return;
        }
    }
    submit();
}

}  // namespace navira
