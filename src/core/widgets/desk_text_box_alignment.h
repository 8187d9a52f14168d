#pragma once

#include <QObject>

class QWidget;

namespace navira {

// Text boxes read in their own direction: in the right-to-left desk a note's lines stand at the
// right, and so does an empty one-line field's caret. A plain-text box otherwise lays every line
// from the left, a Persian line too, whatever the direction of the box or of its text; a one-line
// field without text puts its caret on the side of the keyboard's language. One filter on the
// application does this for every such box of the desk, those made later included, and again
// when a box's direction changes.
class DeskTextBoxAlignment : public QObject
{
    Q_OBJECT
public:
    // Installs the one filter on the running application; a second call does nothing.
    static void install();

    // Aligns `box`'s lines, or its caret, to the start of its direction when it is a text box.
    static void align(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

}  // namespace navira
