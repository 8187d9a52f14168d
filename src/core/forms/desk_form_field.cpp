/*
 * Builds the labelled input of a form, along with helpers that work on a bare line edit. User
 * input in a number field passes the digit filter, and unless the field is masked its digits are
 * rewritten in Persian; a user's edit also clears the shown error and is signalled through
 * edited(). validate() runs the rules on value(), not on the raw text, so they see the same string
 * a caller gets. Its result goes through setError() to deskShowFormError(), which keeps the error
 * line, the input's error property and the accessible texts in step.
 */
#include "core/forms/desk_form_field.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace navira {

// The ranges are spelled out because QChar::isDigit() would also accept digits of other scripts,
// such as Devanagari.
bool DeskDigitsValidator::isAcceptedDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0660 && u <= 0x0669);
}

// An empty text is Acceptable, so a mandatory number needs a rule as well. One foreign character,
// even a space, makes the whole text Invalid, and the line edit then refuses that edit: pasting
// "12 34" changes nothing.
QValidator::State DeskDigitsValidator::validate(QString &input, int &) const
{
    for (const QChar c : input) {
        if (!isAcceptedDigit(c))
            return Invalid;
    }
    return Acceptable;
}

void deskNumberInput(QLineEdit *input, bool validator)
{
    if (validator)
        input->setValidator(new DeskDigitsValidator(input));
    // Numbers read left to right inside right-to-left text.
    input->setLayoutDirection(Qt::LeftToRight);
    input->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    input->setInputMethodHints(input->inputMethodHints() | Qt::ImhPreferNumbers);
    // The setText() below emits textChanged again; that nested call finds nothing left to convert
    // and returns, which ends the recursion.
    QObject::connect(input, &QLineEdit::textChanged, input, [input](const QString &text) {
        const QString persian = PersianNumerals::toPersian(text);
        if (persian == text)
            return;
        // setText() puts the caret at the end, so the position is saved first. Typing 5 after the
        // first digit of a two-digit number leaves the caret at 2; without the restore it would
        // jump to 3.
        const int caret = input->cursorPosition();
        input->setText(persian);
        input->setCursorPosition(caret);
    });
}

// `input` may be null for an error that belongs to no single field; then only the line is updated.
void deskShowFormError(QLabel *line, QWidget *input, const std::optional<QString> &error)
{
    const QString text = error.value_or(QString());
    // Has to be worked out before the line is touched. Showing the same message twice leaves this
    // false the second time, so it is not announced again.
    const bool changed = line->text() != text || line->isHidden() == error.has_value();
    line->setText(text);
    line->setAccessibleName(text);
    line->setVisible(error.has_value());
    if (input) {
        input->setAccessibleDescription(text);
        // A property never set reads as false, so a field without an error skips the costly
        // restyling, as does one whose error merely changes its wording.
        if (input->property("deskError").toBool() != error.has_value()) {
            input->setProperty("deskError", error.has_value());
            // A dynamic property reaches the style sheet only through a new polish.
            input->style()->unpolish(input);
            input->style()->polish(input);
            input->update();
        }
    }
    if (error && changed && QAccessible::isActive()) {
        QAccessibleEvent alert(line, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

DeskFormField::DeskFormField(const QString &label, DeskFieldOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = deskPlainLabel(label, theme.labelMedium, &DeskColors::deskTextLabel, this);
    m_label->setObjectName(QStringLiteral("deskFieldLabel"));
    column->addWidget(m_label);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("deskFieldInput"));
    m_input->setAccessibleName(label);
    m_input->setPlaceholderText(m_options.placeholder);
    // Zero must not reach setMaxLength(), where it would allow no characters at all.
    if (m_options.maxLength > 0)
        m_input->setMaxLength(m_options.maxLength);
    Qt::InputMethodHints hints;
    if (m_options.kind == DeskFieldOptions::Kind::number) {
        if (m_options.masked) {
            // Dots show whatever the digits: only the layout and the filter matter.
            m_input->setValidator(new DeskDigitsValidator(m_input));
            m_input->setLayoutDirection(Qt::LeftToRight);
        } else {
            deskNumberInput(m_input);
        }
        hints |= Qt::ImhDigitsOnly;
    }
    if (m_options.masked) {
        m_input->setEchoMode(QLineEdit::Password);
        m_input->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        // The line edit reads its password character only on a style change, and the style
        // sees this sheet only once the edit is polished: without both, the style's own
        // character shows until the theme is first switched.
        m_input->ensurePolished();
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(m_input, &styleChange);
        hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    }
    // Replaces the hints as a whole, including the one deskNumberInput() has set, so every hint
    // the field needs has to be gathered in `hints` before this.
    m_input->setInputMethodHints(hints);
    m_label->setBuddy(m_input);
    column->addWidget(m_input);

    m_errorLine = deskPlainLabel(QString(), theme.bodySmall, &DeskColors::deskDanger, this);
    m_errorLine->setObjectName(QStringLiteral("deskFieldError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    // textEdited is not emitted for setText(), so neither setValue() nor the rewriting in Persian
    // digits clears an error or emits edited(). The error goes first, which lets a listener of
    // edited() set a new one.
    connect(m_input, &QLineEdit::textEdited, this, [this] {
        setError(std::nullopt);
        emit edited();
    });
}

// Number fields are converted even when masked. Masked text keeps its outer spaces, since they may
// be part of a password.
QString DeskFormField::value() const
{
    const QString text = m_input->text();
    if (m_options.kind == DeskFieldOptions::Kind::number)
        return PersianNumerals::toLatin(text).trimmed();
    return m_options.masked ? text : text.trimmed();
}

void DeskFormField::setValue(const QString &text)
{
    m_input->setText(text);
}

void DeskFormField::setTrailingWidget(QWidget *widget)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The column holds the label, the input and the error line. Once the input has moved into a
    // row, indexOf() no longer finds it and the row stands at index 1.
    const int at = column->indexOf(m_input);
    if (at < 0) {
        // The input already sits in a row: the new control joins it.
        static_cast<QHBoxLayout *>(column->itemAt(1)->layout())->addWidget(widget);
        return;
    }
    // The index was taken before this removal, so the row lands between label and error line where
    // the input was. The stretch of 1 gives the input the width the trailing widget leaves.
    column->removeWidget(m_input);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_input, 1);
    row->addWidget(widget);
    column->insertLayout(at, row);
}

void DeskFormField::addRule(DeskFormRule rule)
{
    m_options.rules.push_back(std::move(rule));
}

std::optional<QString> DeskFormField::validate()
{
    const QString current = value();
    std::optional<QString> message;
    for (const DeskFormRule &rule : m_options.rules) {
        // An empty rule is skipped. The assignment inside the condition is deliberate: a passing
        // rule sets `message` back to none, and the first failing one ends the loop.
        if (rule && (message = rule(current)))
            break;
    }
    setError(message);
    return message;
}

void DeskFormField::setError(const std::optional<QString> &error)
{
    m_error = error;
    deskShowFormError(m_errorLine, m_input, error);
}

}  // namespace navira
