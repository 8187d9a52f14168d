#pragma once

// The small controls of the settings page that the shared components do not have: the on/off
// switch and the busy spinner.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace navira {

class DeskAnimation;

// An on/off switch: a rounded track with a knob, on at the start edge's opposite end (the left
// one in right-to-left layouts), in the accent colour while on.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small ring turning once every 900 ms on the frame ticker; still when motion is reduced.
class SettingsSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSpinner(int size = 16, QWidget *parent = nullptr);
    ~SettingsSpinner() override;

    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QColor m_color;
    double m_turn = 0;
    std::unique_ptr<DeskAnimation> m_animation;
};

// One line of text cut with an ellipsis where it does not fit; text() stays whole.
class SettingsElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SettingsElidedLabel(const QString &text, QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace navira
