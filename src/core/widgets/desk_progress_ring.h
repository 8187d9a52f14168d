#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

namespace navira {

class DeskAnimation;

// An indeterminate progress ring: a three-quarter arc turning once a second on the frame ticker,
// only while shown.
class DeskProgressRing : public QWidget
{
    Q_OBJECT
public:
    // Drawn in the theme's primary colour until setColor gives another.
    DeskProgressRing(int diameter, double stroke, QWidget *parent = nullptr);
    ~DeskProgressRing() override;

    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_stroke;
    QColor m_color;
    double m_turn = 0;
    std::unique_ptr<DeskAnimation> m_animation;
};

}  // namespace navira
