/*
 * Builds desk widgets in the light and the dark theme and checks that the colours they report keep
 * enough contrast with what stands behind them. Most tests walk the same four cases: apply a
 * starting theme, build and show the widget, switch the theme live if the case asks for it and let
 * events run, then read the colours against the final theme's background. The last test also
 * renders a switched component beside a freshly built one and compares the images. The current
 * theme is shared by the whole process, so the order of apply, build and read decides what is
 * measured.
 */
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_table.h"
#include "core/widgets/desk_toast.h"
#include "widget_test_support.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

namespace navira {
namespace {

// The colours the widgets really draw with, read off the widgets, in both themes and after a
// live switch from the other one: text reaches WCAG AA (4.5:1) on what is behind it.
class DeskContrastTest : public DeskWidgetFixture
{
protected:
    // The applied theme would outlive the test, so light is put back before the base fixture is
    // taken down.
    void TearDown() override
    {
        AppTheme::apply(AppTheme::light());
        DeskWidgetFixture::TearDown();
    }
    static void applyTheme(bool dark)
    {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
    }
    // Reads the window text role, which QLabel paints plain text with. A colour written inside
    // rich text would not show up here.
    static QColor textOf(const QLabel *label)
    {
        return label->palette().color(QPalette::WindowText);
    }
};

struct ThemeCase
{
    bool dark;
    bool switched;  // built in the other theme, then switched live
};

// The order is dark, then switched: {false, true} is built dark and ends light, {true, true} is
// built light and ends dark.
constexpr ThemeCase kThemeCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Names the theme the case ends in, not the one it was built in: {true, true} gives "dark
// (switched)".
QString caseName(const ThemeCase &c)
{
    return QString::fromLatin1(c.dark ? "dark" : "light") + (c.switched ? " (switched)" : "");
}

TEST_F(DeskContrastTest, ToastTextsReadOnTheCardInEitherThemeAndAfterASwitch)
{
    for (const ThemeCase &c : kThemeCases) {
        // A switched case starts in the opposite theme: for {false, true} this applies dark, and
        // the later call applies light.
        applyTheme(c.switched ? !c.dark : c.dark);
        DeskToastController controller;
        // The host keeps a pointer to the controller, so the controller is declared first and
        // destroyed last.
        DeskToastHost host(new QWidget, &controller);
        host.setLayoutDirection(Qt::RightToLeft);
        host.resize(900, 700);
        host.show();
        for (const DeskToastVariant variant : {DeskToastVariant::success,
                                               DeskToastVariant::info,
                                               DeskToastVariant::warning,
                                               DeskToastVariant::error}) {
            // Title, message and request id are all filled in, so each of these texts has a label
            // to measure.
            DeskToastOptions options;
            options.title = QStringLiteral("ذخیره نشد");
            options.requestId = QStringLiteral("req-7f3a");
            controller.show(QStringLiteral("سرور پاسخ نداد."), variant, options);
        }
        // Time passes before the switch, so the new theme meets cards that are already on show and
        // not ones still to be built.
        advanceMs(500);
        if (c.switched) {
            applyTheme(c.dark);
            // The widgets take the new colours once the event loop turns.
            QCoreApplication::processEvents();
        }
        // The background comes from the palette for the final theme, while the text colours come
        // from the labels. A label that kept its old colour after a switch is thus measured
        // against the new card.
        const QColor background = DeskPalette::kToastBackground.pick(c.dark);
        for (DeskToastCard *card : host.cards()) {
            for (const QLabel *label : card->findChildren<QLabel *>()) {
                if (label->text().isEmpty())
                    continue;
                EXPECT_GE(deskContrastRatio(textOf(label), background), kDeskTextContrast)
                    << caseName(c).toStdString() << ": " << label->text().toStdString() << " "
                    << textOf(label).name().toStdString() << " on "
                    << background.name().toStdString();
            }
            // The accent is not running text, so it is held to the large-text limit.
            EXPECT_GE(deskContrastRatio(card->accent(), background), kDeskLargeTextContrast)
                << caseName(c).toStdString();
        }
    }
}

TEST_F(DeskContrastTest, ConfirmationTextsAndItsButtonLabelReadInEitherThemeAndAfterASwitch)
{
    for (const ThemeCase &c : kThemeCases) {
        const bool dark = c.dark;
        // Every theme case is run with a fresh dialog for each tone, twelve dialogs in all,
        // because the tone is fixed by the options at construction.
        for (const DeskConfirmTone tone :
             {DeskConfirmTone::danger, DeskConfirmTone::warning, DeskConfirmTone::primary}) {
            applyTheme(c.switched ? !dark : dark);
            DeskConfirmOptions options;
            options.description = QStringLiteral("این کار برگشت ندارد.");
            options.details = {{QStringLiteral("مراجع"), QStringLiteral("مریم احمدی")},
                               {QStringLiteral("زمان"), QStringLiteral("۱۰:۳۰")}};
            options.warnings = {QStringLiteral("پرداخت این نوبت بازگردانده نمی\u200Cشود.")};
            options.tone = tone;
            DeskConfirmDialog dialog(
                QStringLiteral("لغو نوبت"), QStringLiteral("نوبت لغو شود؟"), options);
            dialog.show();
            if (c.switched) {
                applyTheme(dark);
                QCoreApplication::processEvents();
            }
            const DeskColors colors = DeskColors::forDarkMode(dark);
            for (const QLabel *label : dialog.findChildren<QLabel *>()) {
                QColor behind = colors.deskSurface();
                // Climbs from the label through its parents to find what it stands on. The nearest
                // named box wins; a label with neither box above it keeps the plain surface. For a
                // label directly inside deskConfirmDetails the first step finds nothing, the
                // second matches, and the subtle surface is used.
                for (const QWidget *w = label; w; w = w->parentWidget()) {
                    if (w->objectName() == QLatin1String("deskConfirmWarnings")) {
                        // A contrast ratio needs one final colour, so the caution background is
                        // first laid over the dialog's surface.
                        behind = deskColorOver(colors.deskCautionBg(), colors.deskSurface());
                        break;
                    }
                    if (w->objectName() == QLatin1String("deskConfirmDetails")) {
                        behind = colors.deskSurfaceSubtle();
                        break;
                    }
                }
                EXPECT_GE(deskContrastRatio(textOf(label), behind), kDeskTextContrast)
                    << caseName(c).toStdString() << ": " << label->text().toStdString() << " "
                    << textOf(label).name().toStdString() << " on " << behind.name().toStdString();
            }
            // Both colours are read off the button itself, since its fill can follow the tone and
            // is not the surface behind the dialog's other texts.
            const DeskFilledButton *confirm = dialog.confirmButton();
            EXPECT_GE(deskContrastRatio(confirm->foreground(), confirm->background()),
                      kDeskTextContrast)
                << caseName(c).toStdString() << " tone " << int(tone) << " "
                << confirm->foreground().name().toStdString() << " on "
                << confirm->background().name().toStdString();
        }
    }
}

TEST_F(DeskContrastTest, APageHeadersTitleAndSubtitleReadInEitherThemeAndAfterASwitch)
{
    for (const ThemeCase &c : kThemeCases) {
        applyTheme(c.switched ? !c.dark : c.dark);
        // The page lives on the stack and owns the layout and the header as its children, so each
        // round cleans up after itself.
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *header = new DeskPageHeader(QStringLiteral("پرداخت‌ها"),
                                          QStringLiteral("امروز، ۱۴۰۴/۱۲/۱۰"),
                                          5,
                                          {},
                                          &page);
        column->addWidget(header);
        page.show();
        if (c.switched) {
            applyTheme(c.dark);
            QCoreApplication::processEvents();
        }
        const QColor background = DeskColors::forDarkMode(c.dark).deskBg();
        // The title is not a QLabel, so the label loop below would miss it; its colour is asked
        // for directly.
        const auto *title = header->findChild<DeskElidedText *>();
        // findChild gives null when there is no such child, and the assertion ends the test before
        // the pointer is used.
        ASSERT_NE(title, nullptr);
        EXPECT_GE(deskContrastRatio(title->color(), background), kDeskTextContrast)
            << caseName(c).toStdString() << ": " << title->color().name().toStdString();
        for (const QLabel *label : header->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            // The count stands on its own pill.
            const QColor behind = qobject_cast<const DeskCountBadge *>(label)
                                      ? DeskColors::forDarkMode(c.dark).deskBorder()
                                      : background;
            EXPECT_GE(deskContrastRatio(textOf(label), behind), kDeskTextContrast)
                << caseName(c).toStdString() << ": " << label->text().toStdString() << " "
                << textOf(label).name().toStdString();
        }
    }
}

TEST_F(DeskContrastTest, ASidePanelsHeaderReadsInEitherThemeAndAfterASwitch)
{
    for (const ThemeCase &c : kThemeCases) {
        applyTheme(c.switched ? !c.dark : c.dark);
        DeskSlideoverPanel panel(QStringLiteral("دریافت پرداخت، مریم احمدی"),
                                 QStringLiteral("نوبت ۱۰:۳۰"),
                                 nullptr,
                                 nullptr);
        panel.resize(420, 500);
        panel.show();
        if (c.switched) {
            applyTheme(c.dark);
            QCoreApplication::processEvents();
        }
        const QColor surface = DeskColors::forDarkMode(c.dark).deskSurface();
        int read = 0;
        for (const QLabel *label : panel.findChildren<QLabel *>()) {
            // Counts only labels that are direct children of the panel. Those nested deeper belong
            // to other widgets and may stand on another colour.
            if (label->parentWidget() != &panel || label->text().isEmpty())
                continue;
            ++read;
            EXPECT_GE(deskContrastRatio(textOf(label), surface), kDeskTextContrast)
                << caseName(c).toStdString() << ": " << label->text().toStdString() << " "
                << textOf(label).name().toStdString();
        }
        // The panel was given two texts, so exactly two labels must have been measured. Without
        // this count the loop could pass by skipping everything.
        EXPECT_EQ(read, 2);
        EXPECT_GE(deskContrastRatio(panel.closeButton()->color(), surface), kDeskLargeTextContrast)
            << caseName(c).toStdString();
    }
}

// Components handed the theme's colours as tokens, built in one theme and switched live: each
// looks as the same component built in the new theme, and its text reads on what is behind it.
TEST_F(DeskContrastTest, ComponentsInTheThemesTonesLookAfterASwitchAsBuiltInThatTheme)
{
    // Each row can be built repeatedly and names the colour behind its text. Both the tones and
    // the backgrounds are pointers to DeskColors methods, so they carry no fixed colour and can be
    // resolved again for either theme.
    const struct
    {
        const char *name;
        // Returns a new widget without a parent. It is called twice per round, and the layout in
        // place() hands each widget to its host window.
        std::function<QWidget *()> build;
        DeskTone behind;  // what the text stands on
    } kComponents[] = {
        {"glyph button in the primary",
         [] { return new DeskGlyphButton(NvGlyphId::Calendar, QStringLiteral("امروز"), 16); },
         &DeskColors::deskBg},
        {"filled button in the primary",
         [] { return new DeskFilledButton(QStringLiteral("ثبت")); },
         &DeskColors::deskBg},
        {"glyph button in a tone",
         [] {
             auto *button = new DeskGlyphButton(NvGlyphId::Close, QStringLiteral("بستن"), 16);
             button->setTone(&DeskColors::deskTextMuted);
             return button;
         },
         &DeskColors::deskBg},
        {"label in a tone",
         [] {
             // The text style is read inside the lambda, so each build takes it from the theme
             // applied at that moment.
             return deskPlainLabel(QStringLiteral("اختیاری"),
                                   AppTheme::current().bodySmall,
                                   &DeskColors::deskTextBody);
         },
         &DeskColors::deskBg},
        {"card in a tone",
         [] {
             auto *card = new DeskCard(deskPlainLabel(QStringLiteral("سه شنبه"),
                                                      AppTheme::current().labelMedium,
                                                      &DeskColors::deskTextStrong),
                                       QMargins(10, 8, 10, 8));
             // The card paints its own tone, so its label is measured against that tone and not
             // against the page background.
             card->setTone(&DeskColors::deskSurfaceSubtle);
             return card;
         },
         &DeskColors::deskSurfaceSubtle},
    };
    // Both windows get the same direction, size and layout; otherwise the images could differ for
    // reasons that have nothing to do with the theme.
    const auto place = [](QWidget &host, QWidget *component) {
        host.setLayoutDirection(Qt::RightToLeft);
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->addWidget(component);
        host.resize(240, 80);
        host.show();
    };
    for (const auto &component : kComponents) {
        // Here the flag is the final theme: with dark true, the first component is built in light
        // and then switched to dark.
        for (const bool dark : {false, true}) {
            const std::string name = std::string(component.name)
                                     + (dark ? ", switched to dark" : ", switched to light");
            applyTheme(!dark);
            QWidget switched;
            place(switched, component.build());
            QCoreApplication::processEvents();
            applyTheme(dark);
            QCoreApplication::processEvents();
            // A second turn of the event loop gives anything the first one left queued a chance to
            // finish.
            QCoreApplication::processEvents();
            // Built only after the switch, so this component has never seen the other theme and
            // serves as the reference.
            QWidget fresh;
            place(fresh, component.build());
            QCoreApplication::processEvents();
            // The focus ring is no colour of the theme's.
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            // Only one widget at a time can hold the focus, so a ring would appear in just one of
            // the two images. The loss of focus is handled before either is drawn.
            QCoreApplication::processEvents();
            // The comparison covers size and every pixel, so one part still drawn in the old
            // colour fails the test.
            EXPECT_EQ(switched.grab().toImage(), fresh.grab().toImage()) << name;
            // The parentheses are needed because a call binds tighter than the member pointer
            // operator.
            const QColor behind = (DeskColors::forDarkMode(dark).*component.behind)();
            // A component that paints its text without a QLabel gets no ratio check here and is
            // covered by the image comparison alone.
            for (const QLabel *label : switched.findChildren<QLabel *>()) {
                EXPECT_GE(deskContrastRatio(textOf(label), behind), kDeskTextContrast)
                    << name << ": " << textOf(label).name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace navira
