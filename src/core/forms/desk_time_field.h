#pragma once

#include <QLineEdit>
#include <QTime>

#include <optional>

namespace navira {

// The desk's field for a time of day, "HH:MM" on the 24-hour clock in Persian digits. It lays out
// left to right inside the right-to-left page, so the hours stay on the left and the caret walks
// the way the digits read; Qt's time editor under the Persian locale mirrors the text (17:00 read
// as «۰۰:۱۷»), steps the wrong section and refuses typed digits, so the desk does not use it.
//
// Typing overwrites the digit at the caret: digits of either keyboard layout (Persian, Arabic-
// Indic or ASCII) are taken, the caret skips the colon, and a first hour digit above 2 (or a
// first minute digit above 5) fills the whole section, so "1700", "۱۷۰۰", "17:00" and "9:30" all
// read as meant. A colon, a point or a space moves to the minutes. Up and Down step the section at
// the caret (the minutes by the minute step, carrying into the hours); Backspace clears the digit
// before the caret. A pasted time replaces the whole value when it reads as one.
class DeskTimeField : public QLineEdit
{
    Q_OBJECT
public:
    explicit DeskTimeField(QTime time = QTime(0, 0), QWidget *parent = nullptr);

    QTime time() const { return m_time; }
    void setTime(QTime time);
    // Minutes that Up and Down add or take on the minutes section; 1 unless set.
    void setMinuteStep(int minutes);

    // "HH:MM" in Persian digits.
    static QString format(QTime time);
    // A time typed in any digit set, "H:M", "HH:MM" or four digits; none when it is not one.
    static std::optional<QTime> parse(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The time changed, by the user or by setTime.
    void timeChanged(QTime time);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void show(QTime time, int caret);
    void typeDigit(int digit);
    void step(int direction);
    void textWasChanged(const QString &text);

    QTime m_time;
    int m_minuteStep = 1;
    bool m_rewriting = false;
};

}  // namespace navira
