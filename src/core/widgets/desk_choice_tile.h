#pragma once

#include "core/widgets/desk_buttons.h"

namespace navira {

// One tile of a row of mutually exclusive choices (the payment methods): a glyph and a label in
// a rounded box. The chosen tile is told apart at a glance and without colour vision: a tinted
// fill, a thicker border in the accent colour and a bold label; the others keep a thin neutral
// border. It is checkable, so assistive technology announces the choice as checked.
class DeskChoiceTile : public DeskGlyphButton
{
    Q_OBJECT
public:
    DeskChoiceTile(NvGlyphId glyph, const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
};

}  // namespace navira
