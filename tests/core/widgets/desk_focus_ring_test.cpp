// The keyboard's focus ring on buttons, choice tiles and check boxes, rendered in both themes:
// it stands around the label, never over its letters.

#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_choice_tile.h"
#include "support/focus_marks.h"
#include "widget_test_support.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <functional>

namespace navira {
namespace {

// The parameter is the dark flag, so every test of this fixture runs once per theme.
class DeskFocusRingTest : public DeskWidgetFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        AppTheme::apply(AppTheme::light());
        DeskWidgetFixture::TearDown();
    }
};

struct RingCase
{
    const char *name;
    // Returns a new widget without a parent; adding it to the row's layout gives it to the window.
    std::function<QWidget *()> make;
    // Where the label's text stands in the widget.
    std::function<QRect(QWidget *)> textBox;
};

// For widgets that show their text in a child QLabel. findChild searches at any depth, so the
// label need not be a direct child.
QRect childLabelBox(QWidget *widget)
{
    return testing::labelTextBox(widget, widget->findChild<QLabel *>());
}

QRect pushButtonBox(QWidget *widget)
{
    return testing::pushButtonTextBox(widget);
}

QPushButton *variantButton(DeskButtonKind kind)
{
    return deskButton(QStringLiteral("ثبت\u200Cنام بیمار"), kind);
}

TEST_P(DeskFocusRingTest, TheRingStandsAroundTheLabelNotOverIt)
{
    AppTheme::apply(GetParam() ? AppTheme::dark() : AppTheme::light());
    const QString label = QStringLiteral("کارت\u200Cخوان");
    const RingCase cases[] = {
        {"filled push button", [] { return variantButton(DeskButtonKind::filled); }, pushButtonBox},
        {"outlined push button",
         [] { return variantButton(DeskButtonKind::outlined); },
         pushButtonBox},
        {"text push button", [] { return variantButton(DeskButtonKind::text); }, pushButtonBox},
        {"check box",
         [] { return new QCheckBox(QStringLiteral("ارسال پیامک به بیمار")); },
         [](QWidget *w) {
             // The cast holds because the factory in the same row builds a QCheckBox.
             auto *box = static_cast<QCheckBox *>(w);
             QStyleOptionButton option;
             option.initFrom(box);
             option.text = box->text();
             // The style gives the area beside the indicator, so the box itself is not taken for
             // text.
             const QRect text
                 = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
             return testing::textBoxIn(
                 text,
                 int(QStyle::visualAlignment(box->layoutDirection(),
                                             Qt::AlignLeft | Qt::AlignVCenter)),
                 box->text(),
                 box->font());
         }},
        {"filled painted button",
         [label] { return new DeskFilledButton(label); },
         [](QWidget *w) {
             // This button has no label to ask, so its text is placed in the centre of the whole
             // widget.
             return testing::textBoxIn(
                 w->rect(), Qt::AlignCenter, static_cast<DeskFilledButton *>(w)->text(), w->font());
         }},
        {"glyph button",
         [label] { return new DeskGlyphButton(NvGlyphId::Close, label, 18); },
         childLabelBox},
        {"choice tile",
         [label] { return new DeskChoiceTile(NvGlyphId::Close, label); },
         childLabelBox},
    };
    for (const RingCase &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        auto *row = new QHBoxLayout(&window);
        QWidget *widget = c.make();
        // At the size it asks for, where the label fills it most tightly.
        row->addWidget(widget, 0, Qt::AlignCenter);
        window.resize(360, 120);
        window.show();
        // Keyboard focus goes only to a widget in the active window, so without this the ring
        // might not be drawn.
        QApplication::setActiveWindow(&window);
        // Measured after the window is shown, when the layout has given the widget its final size.
        const QRect text = c.textBox(widget);
        ASSERT_FALSE(text.isEmpty());
        const QRect marks = testing::focusMarksWithin(widget, text);
        // Without the focus, an empty result would prove nothing about where the ring stands.
        ASSERT_TRUE(widget->hasFocus());
        // The marks were searched for inside the text box alone, so any area found there means the
        // focus is drawn over the label.
        EXPECT_TRUE(marks.isEmpty())
            << "focus drawn at " << marks.x() << "," << marks.y() << " " << marks.width() << "x"
            << marks.height() << " over the text at " << text.x() << "," << text.y() << " "
            << text.width() << "x" << text.height() << " of " << widget->width() << "x"
            << widget->height();
        // And the focus shows: the ring is drawn somewhere.
        EXPECT_FALSE(testing::focusMarksWithin(widget, widget->rect()).isEmpty());
    }
}

// The last argument turns the flag into the end of the test's name, so true reads as "dark" and
// false as "light" in the results.
INSTANTIATE_TEST_SUITE_P(BothThemes,
                         DeskFocusRingTest,
                         ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace navira
