#pragma once

// The menu of the toolbar's jump-to-date button: a Jalali month calendar under the button. The
// month on view starts as the anchor's and moves by its two arrows without touching the anchor;
// any day cell, also one of the neighbouring months, closes the menu and hands its date over.

#include <QAbstractButton>
#include <QDate>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace navira {

class JumpToDateMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 268;

    // `today` is the clinic's date; the anchor's cell is filled, today's outlined.
    JumpToDateMenu(QDate anchor, QDate today, QWidget *parent = nullptr);

    // Called with the picked date, after the menu has closed.
    std::function<void(QDate)> onPicked;

    QDate shownMonth() const { return m_month; }
    void showMonth(QDate anyDayOfIt);
    QAbstractButton *previousMonthButton() const { return m_previous; }
    QAbstractButton *nextMonthButton() const { return m_next; }
    QString titleText() const;
    // The day cells in order, six rows of seven from Saturday.
    const std::vector<QAbstractButton *> &cells() const { return m_cells; }
    QAbstractButton *cellOf(QDate date) const;

    // Opens as a pop-up under `button`, its start edge in line with the button's.
    void popUpUnder(QWidget *button);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pick(QDate date);

    QDate m_anchor;
    QDate m_today;
    QDate m_month;
    QLabel *m_title = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
    std::vector<QAbstractButton *> m_cells;
};

}  // namespace navira
