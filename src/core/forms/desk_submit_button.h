#pragma once

#include <QPushButton>

namespace navira {

class DeskProgressRing;

// The button that submits a form ("filled" unless given another variant). While busy it is
// disabled and a small ring turns in place of its label, so the button keeps its size and a
// second press cannot send the same form again.
class DeskSubmitButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DeskSubmitButton(const QString &text,
                              const char *variant = "filled",
                              QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The label shown when not busy.
    QString label() const { return m_label; }
    void setLabel(const QString &text);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void colourRing();
    void placeRing();

    QString m_label;
    DeskProgressRing *m_ring = nullptr;
    bool m_busy = false;
};

}  // namespace navira
