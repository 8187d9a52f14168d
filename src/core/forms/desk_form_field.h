#pragma once

#include "core/forms/desk_form_rule.h"

#include <QString>
#include <QValidator>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace navira {

// Whole numbers typed in any of the digit sets a receptionist's keyboard or a pasted text
// gives: Persian, Arabic-Indic and ASCII digits, nothing else.
class DeskDigitsValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    static bool isAcceptedDigit(QChar c);

    State validate(QString &input, int &pos) const override;
};

struct DeskFieldOptions
{
    enum class Kind {
        // Free text; its value is trimmed.
        text,
        // Digits of the three sets, laid out left to right; its value is trimmed and in ASCII.
        number,
    };

    Kind kind = Kind::text;
    // Dots in place of the characters. A masked text (a password) is given exactly as typed.
    bool masked = false;
    QString placeholder{};
    // Characters at most; 0 for no limit.
    int maxLength = 0;
    // Checked in order when the form is submitted; the first message shows.
    std::vector<DeskFormRule> rules{};
    // Enter in this field moves the focus on to the next field instead of sending the form (a
    // first name, after which the form is still far from complete).
    bool enterMovesOn = false;
};

// One field of a form: its label, the input and the error line under it. An error shows in the
// danger colour with the input's border, is announced to assistive technology and goes as soon
// as the user edits the field.
class DeskFormField : public QWidget
{
    Q_OBJECT
public:
    explicit DeskFormField(const QString &label,
                           DeskFieldOptions options = {},
                           QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QLineEdit *input() const { return m_input; }
    QLabel *errorLine() const { return m_errorLine; }
    // A small control beside the input, on its trailing side (a password's show/hide eye).
    void setTrailingWidget(QWidget *widget);

    // What the field hands on: see DeskFieldOptions::Kind.
    QString value() const;
    bool enterMovesOn() const { return m_options.enterMovesOn; }
    void setValue(const QString &text);

    void addRule(DeskFormRule rule);
    // Runs the rules on the value and shows the first message (or clears the error); returns it.
    std::optional<QString> validate();

    // An error from elsewhere (a server's refusal of this value); none clears it.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const { return m_error; }

signals:
    // The user changed the text (not setValue).
    void edited();

private:
    DeskFieldOptions m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_input = nullptr;
    QLabel *m_errorLine = nullptr;
    std::optional<QString> m_error;
};

// Makes `input` a field for a number: laid out left to right inside the right-to-left page,
// digits of every set taken (and, unless `validator` is false, nothing else), and every digit
// typed or pasted shown in Persian at once, the caret kept in place. Its readers convert back
// with PersianNumerals::toLatin.
void deskNumberInput(QLineEdit *input, bool validator = true);

// The form's own error or a field's: shown in `line` (hidden when none), marked on `input` for
// the input's error border, and announced when it is new. Shared by the field and the form.
void deskShowFormError(QLabel *line, QWidget *input, const std::optional<QString> &error);

}  // namespace navira
