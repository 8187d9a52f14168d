// Tooltips built from data: a text Qt would read as markup is shown as the very text it is.

#include "core/widgets/desk_tooltip.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace navira {
namespace {

// What the tooltip shows once Qt has read it (as rich text where it looks like markup).
QString shownText(const QString &tooltip)
{
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText();
}

TEST(DeskPlainToolTip, MarkupInTheDataIsShownAsTextAndPlainTextIsLeftAlone)
{
    const char *cases[] = {
        "سارا احمدی",
        "<img src=\"x\" width=\"2400\" height=\"3200\">",
        "<h1>بزرگ</h1>",
        "<b>bold</b> & <i>more</i>",
        "line one <table><tr><td>x</td></tr></table>\nline two",
        "a < b and c > d",
        "",
    };
    for (const char *text : cases) {
        const QString data = QString::fromUtf8(text);
        const QString tooltip = deskPlainToolTip(data);
        EXPECT_EQ(shownText(tooltip), data) << text;
        if (!Qt::mightBeRichText(data)) {
            EXPECT_EQ(tooltip, data) << "unchanged: " << text;
        }
    }
}

}  // namespace
}  // namespace navira
