/*
 * Builds the new-note dialog and hands its input to addExampleNote(). The constructor lays out a
 * form with a body and a day count and ties both buttons to that form. A submit that passes the
 * form's rules reaches submit(), which starts the write through runSubmit() and closes the dialog
 * when it succeeds.
 */
#include "features/example/presentation/example_note_dialog.h"

#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/example/application/example_note_providers.h"
#include "features/example/example_texts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace navira {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

// `today` is fixed here: a dialog left open past midnight still counts from the day it was made
// with.
ExampleNoteDialog::ExampleNoteDialog(state::ProviderContainer &container,
                                     QDate today,
                                     QWidget *parent)
    : DeskOverlayScreen(container, parent), m_today(today)
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(text(example_texts::kNewNote));
    setFixedWidth(420);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);
    column->addWidget(deskPlainLabel(text(example_texts::kNewNote),
                                     deskStyleAt(theme.titleMedium, 15),
                                     DeskColors(this).deskTextStrong(),
                                     this));
    column->addSpacing(16);

    m_form = new DeskForm(this);
    DeskFieldOptions body;
    body.maxLength = 2000;
    body.rules = {desk_rules::required(text(example_texts::kBodyRequired))};
    m_body = m_form->addField(text(example_texts::kBody), body);
    DeskFieldOptions days;
    days.kind = DeskFieldOptions::Kind::number;
    days.placeholder = text(example_texts::kDaysAheadHint);
    // Three digits keep the count at 999 or less, far inside the range of toInt().
    days.maxLength = 3;
    m_days = m_form->addField(text(example_texts::kDaysAhead), days);
    column->addWidget(m_form);

    column->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = deskButton(text(example_texts::kCancel), DeskButtonKind::text, this);
    m_submit = new DeskSubmitButton(text(example_texts::kSubmit), "filled", this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    m_form->setSubmitButton(m_submit);
    // Cancel is off while a write runs, so it cannot close the dialog before the result is known.
    m_form->disableWhileBusy(cancel);
    m_form->onSubmit([this] { submit(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(false); });
}

void ExampleNoteDialog::submit()
{
    // The form checked the rules; the number field gives ASCII digits or nothing.
    const ExampleNoteInput input{m_body->value(), m_days->value().toInt()};
    // Closing sits in the success callback, so a failed write leaves the typed text in place for
    // another try.
    runSubmit(m_form, addExampleNote(container(), m_today, input), [this](const QString &) {
        closeOverlay(true);
    });
}

}  // namespace navira
