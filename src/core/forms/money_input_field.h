#pragma once

// The desk's one field for an amount of money typed at the counter: takes Persian, Arabic-Indic
// and ASCII digits (typed on either keyboard layout or pasted), regroups the number in Persian
// digits at every edit with the caret at its end, shows its unit beside it, reports the whole
// amount, and spells it out in Persian words on the line under it so that a large number can be
// read back before the money is taken. The input lays out left to right inside the page.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace navira {

class MoneyInputField : public QWidget
{
    Q_OBJECT

public:
    // `currency` is the clinic's: "IRR" names rial, anything else toman.
    explicit MoneyInputField(const QString &currency = QString(), QWidget *parent = nullptr);

    qint64 amount() const { return m_amount; }
    void setAmount(qint64 amount);
    void setOnChanged(std::function<void(qint64)> onChanged);

    // The input, which the field hands the focus to; Enter in it is the owner's (returnPressed).
    QLineEdit *input() const { return m_input; }
    QLabel *unitLabel() const { return m_unit; }
    QLabel *wordsLabel() const { return m_words; }

private:
    void changed(const QString &text);
    void showWords();

    QString m_currency;
    QLineEdit *m_input = nullptr;
    QLabel *m_unit = nullptr;
    QLabel *m_words = nullptr;
    qint64 m_amount = 0;
    bool m_rewriting = false;
    std::function<void(qint64)> m_onChanged;
};

}  // namespace navira
