#pragma once

#include <QColor>

namespace navira {

// One state of a form field's look.
struct NvFieldLook
{
    QColor fill;
    QColor tabTint;  // top colour of the label tab's gradient
    QColor border;
    QColor shadow;
    double shadowBlur = 0;
    double shadowOffsetY = 0;
};

struct NvFieldTokens
{
    NvFieldLook normal;
    NvFieldLook focused;
    NvFieldLook error;
    QColor label;
    QColor focusedLabel;
    QColor errorLabel;
    QColor typedText;
    QColor hint;
    QColor cursor;
    QColor errorText;

    static const NvFieldTokens &light();
    static const NvFieldTokens &dark();
};

}  // namespace navira
