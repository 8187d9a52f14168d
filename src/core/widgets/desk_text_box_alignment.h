#pragma once

#include <QObject>

class QWidget;

namespace navira {

// Multi-line text boxes read in their own direction: in the right-to-left desk a note's lines
// stand at the right, as a one-line field's do. A plain-text box otherwise lays every line from
// the left, a Persian line too, whatever the direction of the box or of its text. One filter on
// the application does this for every such box of the desk, those made later included, and
// again when a box's direction changes.
class DeskTextBoxAlignment : public QObject
{
    Q_OBJECT
public:
    // Installs the one filter on the running application; a second call does nothing.
    static void install();

    // Aligns `box`'s lines to the start of its direction when it is a multi-line text box.
    static void align(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

}  // namespace navira
