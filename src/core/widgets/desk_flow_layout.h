#pragma once

// A row of controls (a toolbar, chips) side by side from the start edge, `spacing` apart,
// going on in a new row below when the window is too narrow for them all. Hidden controls take
// no room.

#include <QLayout>

#include <vector>

namespace navira {

class DeskFlowLayout : public QLayout
{
public:
    explicit DeskFlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~DeskFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (moving them only when `apply`); the height it took.
    int arrange(const QRect &rect, bool apply) const;

    std::vector<QLayoutItem *> m_items;
    int m_gap = 8;
};

}  // namespace navira
