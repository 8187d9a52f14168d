#pragma once

#include <QAbstractButton>

namespace navira {

// The desk's on/off switch: a rounded track with a knob, on at the start edge's opposite end (the
// left one in right-to-left layouts), in the accent colour while on, with the focus ring.
class DeskSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DeskSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace navira
