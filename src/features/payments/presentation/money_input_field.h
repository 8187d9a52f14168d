#pragma once

// The desk's field for an amount of money: takes Persian, Arabic-Indic and ASCII digits (typed
// or pasted), regroups the number in Persian digits at every edit with the caret at its end,
// reports the whole amount, and spells it out in Persian words on the line under it.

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

    QLineEdit *input() const { return m_input; }
    QLabel *wordsLabel() const { return m_words; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void edited(const QString &text);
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
