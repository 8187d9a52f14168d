#pragma once

#include "core/theme/app_theme.h"
#include "core/widgets/desk_buttons.h"

#include <QLabel>

namespace navira {

// A plain-text label in one of the text styles (texts from the data are never read as markup).
inline QLabel *shellLabel(const QString &text,
                          const DeskTextStyle &style,
                          DeskTone tone,
                          QWidget *parent)
{
    return deskPlainLabel(text, style, tone, parent);
}

}  // namespace navira
