/*
 * Builds a form of three masked fields and hands the current and new PIN to the changePin event.
 * The form runs its own rule, that the repetition equals the new PIN, while the event judges the
 * rest and answers with a refusal text or nothing. A refusal is put on the form and the dialog
 * stays open; no refusal closes it with true. show() wraps this in one awaitable call that yields
 * a plain bool.
 */
#include "features/settings/presentation/change_pin_dialog.h"

#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/settings/settings_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace {

QString pinDialogText(const char *text)
{
    return QString::fromUtf8(text);
}

// A masked PIN entry in any digit set, centred and left to right like any number.
DeskFieldOptions pinFieldOptions()
{
    DeskFieldOptions options;
    options.kind = DeskFieldOptions::Kind::number;
    options.masked = true;
    return options;
}

}  // namespace

ChangePinDialog::ChangePinDialog(state::ProviderContainer &container,
                                 SettingsSessionEvents events,
                                 QWidget *parent)
    : DeskOverlayScreen(container, parent), m_events(std::move(events))
{
    const AppThemeData &theme = AppTheme::current();
    const QString title = pinDialogText(settings_texts::kChangePinTitle);
    setAccessibleName(title);
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);
    column->addWidget(deskPlainLabel(
        title, deskStyleAt(theme.titleMedium, 15), &DeskColors::deskTextStrong, this));
    column->addSpacing(16);

    m_form = new DeskForm(this);
    m_current = m_form->addField(pinDialogText(settings_texts::kCurrentPin), pinFieldOptions());
    m_new = m_form->addField(pinDialogText(settings_texts::kNewPin), pinFieldOptions());
    m_repeat = m_form->addField(pinDialogText(settings_texts::kRepeatPin), pinFieldOptions());
    // The rule asks for the new PIN through a lambda when it is checked, not when it is added, so
    // a later edit of that field is still compared.
    m_repeat->addRule(desk_rules::sameAs([this] { return m_new->value(); },
                                         pinDialogText(settings_texts::kPinMismatch)));
    for (DeskFormField *field : m_form->fields())
        field->input()->setAlignment(Qt::AlignCenter);
    column->addWidget(m_form);

    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = deskButton(pinDialogText(settings_texts::kCancel), DeskButtonKind::text, this);
    m_cancel = cancel;
    m_submit = new DeskSubmitButton(pinDialogText(settings_texts::kSubmit), "filled", this);
    m_submit->setMinimumWidth(88);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    m_form->setSubmitButton(m_submit);
    // Cancel is off while the change runs; otherwise the dialog could close with false although
    // the PIN is then changed.
    m_form->disableWhileBusy(cancel);
    m_form->onSubmit([this] { submit(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(false); });
}

QCoro::Task<bool> ChangePinDialog::show(QWidget *context,
                                        state::ProviderContainer &container,
                                        SettingsSessionEvents events)
{
    auto *dialog = new ChangePinDialog(container, std::move(events));
    const QVariant answer = co_await dialog->showDialog(context);
    // An overlay closed without an answer gives an invalid QVariant, which counts as not changed.
    co_return answer.isValid() && answer.toBool();
}

void ChangePinDialog::submit()
{
    // Calling an empty std::function throws, so without a bound event a submit does nothing.
    if (!m_events.changePin)
        return;
    // The optional is inverted from the usual sense: a value is the reason for failure, and an
    // empty one means success.
    runSubmit(m_form,
              m_events.changePin(m_current->value(), m_new->value()),
              [this](std::optional<QString> refusal) {
                  if (refusal)
                      m_form->setError(*refusal);
                  else
                      closeOverlay(true);
              });
}

}  // namespace navira
