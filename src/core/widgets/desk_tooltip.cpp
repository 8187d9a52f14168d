#include "core/widgets/desk_tooltip.h"

#include <QTextDocument>

namespace navira {

QString deskPlainToolTip(const QString &text)
{
    // The same test QToolTip applies: what it would not read as markup is shown as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace navira
