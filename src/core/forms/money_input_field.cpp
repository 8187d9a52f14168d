/*
 * Holds a whole amount and shows it both as grouped digits and in words. User input comes in
 * through changed(), which parses the text, writes the formatted number back, refreshes the words
 * and then calls the owner's callback. setAmount() goes the other way, from number to text,
 * without the callback. Both set m_rewriting around their own setText(), so that the resulting
 * textChanged is not taken for a new entry.
 */
#include "core/forms/money_input_field.h"

#include "core/forms/form_texts.h"
#include "core/l10n/money_words.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace navira {

MoneyInputField::MoneyInputField(const QString &currency, QWidget *parent)
    : QWidget(parent), m_currency(currency)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_unit = new QLabel(moneyUnitWord(currency), this);
    m_unit->setTextFormat(Qt::PlainText);
    m_input = new QLineEdit(this);
    m_input->setLayoutDirection(Qt::LeftToRight);
    m_input->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_input->setPlaceholderText(form_texts::kMoneyHint);
    m_input->setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits of the three sets, the separators a pasted amount may carry, a point and a space.
    m_input->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9\u06F0-\u06F9\u0660-\u0669\u066B\u066C,. ]*")),
        m_input));
    row->addWidget(m_unit);
    row->addWidget(m_input, 1);
    column->addLayout(row);
    m_words = new QLabel(this);
    m_words->setTextFormat(Qt::PlainText);
    m_words->setWordWrap(true);
    column->addWidget(m_words);
    // Any change of the text, typed, pasted or set on the input, is read and regrouped.
    connect(m_input, &QLineEdit::textChanged, this, &MoneyInputField::changed);
    setFocusProxy(m_input);
    showWords();
    // The unit and the words are in the theme in force: again after a live switch.
    deskFollowTheme(this, [this] { showWords(); });
}

void MoneyInputField::setOnChanged(std::function<void(qint64)> onChanged)
{
    m_onChanged = std::move(onChanged);
}

// A negative amount is stored as 0. The caller already knows the amount, so the callback stays
// silent.
void MoneyInputField::setAmount(qint64 amount)
{
    m_amount = amount < 0 ? 0 : amount;
    m_rewriting = true;
    m_input->setText(MoneyInputFormatting::format(m_amount));
    m_rewriting = false;
    showWords();
}

void MoneyInputField::changed(const QString &text)
{
    if (m_rewriting)
        return;
    // Parsing and formatting on each edit keeps text and amount in agreement, since the text shown
    // is made from m_amount.
    m_amount = MoneyInputFormatting::parse(text);
    const QString formatted = MoneyInputFormatting::format(m_amount);
    m_rewriting = true;
    if (formatted != text)
        m_input->setText(formatted);
    // Runs even when the text was already well formed, so the caret ends up after the last digit
    // in either case.
    m_input->setCursorPosition(int(formatted.size()));
    m_rewriting = false;
    showWords();
    // Called last, so the owner finds amount(), the text and the words already up to date. An
    // owner that set no callback is simply not told.
    if (m_onChanged)
        m_onChanged(m_amount);
}

// Colour and text depend on the same test: without words, a dimmer placeholder takes their place.
void MoneyInputField::showWords()
{
    const DeskColors colors(this);
    const QString words = amountToWords(m_amount, m_currency);
    const AppThemeData &theme = AppTheme::current();
    deskStyleLabel(m_words,
                   deskStyleAt(theme.bodySmall, 12),
                   words.isEmpty() ? colors.deskTextDim() : colors.deskTextMuted());
    deskStyleLabel(m_unit, deskStyleAt(theme.bodySmall, 12), colors.deskTextMuted());
    m_words->setText(words.isEmpty() ? form_texts::kNoAmountWords : words);
}

}  // namespace navira
