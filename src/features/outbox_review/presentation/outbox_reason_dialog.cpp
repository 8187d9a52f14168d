/*
 * Asks for a short text and closes the overlay with it. The constructor makes either a multi-line
 * or a one-line field, so just one of m_note and m_line is set, and text() and field() choose by
 * m_note. The submit button, and Enter in the one-line field, go through submit(), which closes
 * with the trimmed text or stays open with a refusal. Cancel closes without an answer.
 */
#include "features/outbox_review/presentation/outbox_reason_dialog.h"

#include "core/forms/desk_form_field.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "features/outbox_review/outbox_review_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace t = outbox_texts;

OutboxReasonDialog::OutboxReasonDialog(state::ProviderContainer &container,
                                       Kind kind,
                                       const QString &title,
                                       QWidget *parent)
    : DeskOverlayScreen(container, parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    setAccessibleName(title);
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addWidget(
        deskPlainLabel(title, deskStyleAt(theme.titleMedium, 15), colors.deskTextStrong(), this));
    column->addSpacing(6);
    const QString label = kind == Kind::note ? t::kShortNote : t::kReason;
    column->addWidget(deskPlainLabel(label, theme.labelLarge, colors.deskTextLabel(), this));
    QWidget *input = nullptr;
    if (kind == Kind::note) {
        m_note = new QPlainTextEdit(this);
        // Tab moves on to the buttons instead of typing a tab into the note.
        m_note->setTabChangesFocus(true);
        const int line = m_note->fontMetrics().lineSpacing();
        // Room for two to four lines plus 16 for the frame and margins: with a line spacing of 18
        // the field is between 52 and 88 high.
        m_note->setMinimumHeight(line * 2 + 16);
        m_note->setMaximumHeight(line * 4 + 16);
        input = m_note;
    } else {
        m_line = new QLineEdit(this);
        m_line->setPlaceholderText(t::kReasonHint);
        connect(m_line, &QLineEdit::returnPressed, this, [this] { submit(); });
        input = m_line;
    }
    input->setAccessibleName(label);
    column->addWidget(input);
    m_error = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskDanger, this);
    m_error->setObjectName(QStringLiteral("outboxReasonError"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    // The refusal goes as soon as the receptionist writes again.
    if (m_note)
        connect(m_note, &QPlainTextEdit::textChanged, this, [this] { clearError(); });
    else
        connect(m_line, &QLineEdit::textEdited, this, [this] { clearError(); });
    column->addSpacing(12);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_cancel = deskButton(t::kCancel, DeskButtonKind::text, this);
    m_submit = deskButton(t::kSubmit, DeskButtonKind::filled, this);
    footer->addWidget(m_cancel);
    footer->addWidget(m_submit);
    column->addLayout(footer);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    // Waits for the event loop, so the focus is set after the constructor and the code that called
    // it are done. The QPointer covers a field destroyed before then.
    QTimer::singleShot(0, input, [focus = QPointer<QWidget>(input)] {
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
}

// Trimmed here, so submit() sees a field of blanks as empty and callers get no outer spaces.
QString OutboxReasonDialog::text() const
{
    return (m_note ? m_note->toPlainText() : m_line->text()).trimmed();
}

QWidget *OutboxReasonDialog::field() const
{
    // The cast gives both branches a common type; the two field classes are unrelated pointers to
    // the conditional operator.
    return m_note ? static_cast<QWidget *>(m_note) : m_line;
}

void OutboxReasonDialog::submit()
{
    const QString answer = text();
    if (answer.isEmpty()) {
        // Nothing is sent without a note: the dialog stays and says why, by the field.
        deskShowFormError(m_error, field(), t::kNeedShortNote);
        field()->setFocus(Qt::OtherFocusReason);
        return;
    }
    closeOverlay(answer);
}

void OutboxReasonDialog::clearError()
{
    // Runs on every edit, so the error line is touched only while a refusal is showing.
    if (!m_error->isHidden())
        deskShowFormError(m_error, field(), std::nullopt);
}

}  // namespace navira
