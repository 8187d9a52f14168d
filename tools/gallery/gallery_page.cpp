#include "gallery_page.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_text_box_alignment.h"
#include "core/widgets/desk_toast.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>

#include <algorithm>

namespace navira::gallery {

namespace {

std::vector<GalleryPage> &registeredPages()
{
    static std::vector<GalleryPage> pages;
    return pages;
}

void setGalleryWindowBackground(QWidget &window, bool dark)
{
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, DeskColors::forDarkMode(dark).deskBg());
    window.setPalette(pal);
}

// Qt's own animations (a line edit's clear button fading in) run on the wall clock, not on the
// run's hand-driven frames: the picture waits for them to settle, whatever the machine's speed.
bool qtFadesSettled(const QWidget &window)
{
    for (const QAbstractAnimation *animation : window.findChildren<QAbstractAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() > 0)
            return false;
    }
    // The clear button's fade may have no parent to be found by: its opacity tells.
    for (const QWidget *button : window.findChildren<QWidget *>()) {
        if (!button->inherits("QLineEditIconButton") || !button->isVisible())
            continue;
        const double opacity = button->property("opacity").toDouble();
        if (opacity > 0.0 && opacity < 1.0)
            return false;
    }
    return true;
}

void settleQtFades(const QWidget &window)
{
    QElapsedTimer waited;
    waited.start();
    while (!qtFadesSettled(window) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

void showGalleryPage(const GalleryPage &page,
                     bool dark,
                     bool switched,
                     const std::function<void(QWidget &window)> &look)
{
    const bool builtDark = switched ? !dark : dark;
    // A caret that blinks on the wall clock would be caught in either phase: it stays drawn.
    QApplication::setCursorFlashTime(0);
    AppTheme::apply(builtDark ? AppTheme::dark() : AppTheme::light());
    // As the desk does: notes read from the right.
    DeskTextBoxAlignment::install();
    ManualTickerSource frames;
    ManualClock clock;
    ManualTimerSource timers(clock);
    FakeDeskClipboard clipboard;
    setNvTickerSource(&frames);
    setDeskTimerSource(&timers);
    setDeskClipboard(&clipboard);
    {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.setAutoFillBackground(true);
        setGalleryWindowBackground(window, builtDark);
        window.resize(page.size);
        GalleryContext ctx{&window, builtDark, &frames, &timers, &clipboard};
        page.build(ctx);
        window.show();
        ctx.advanceMs(700);
        if (switched) {
            AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
            setGalleryWindowBackground(window, dark);
            ctx.dark = dark;
        }
        // Rows that ease from one background to the next take a switched theme's in turn; a
        // page built in its theme waits as long, so what moves (a shimmer) is pictured at the
        // same moment either way.
        ctx.advanceMs(400);
        // The first control of a page takes the focus when the window shows; only an open
        // dialog or panel, or a page that shows the keyboard's focus, is meant to hold it in a
        // picture.
        if (QWidget *focused = QApplication::focusWidget();
            focused && !ctx.showsKeyboardFocus && !DeskOverlayRoute::of(focused)) {
            focused->clearFocus();
            ctx.advanceMs(20);
        }
        settleQtFades(window);
        ctx.advanceMs(0);
        look(window);
        closeAllDeskOverlays(&window);
        ctx.advanceMs(400);
    }
    // Toasts posted to the application's controller must not leak into the next page.
    for (const auto &t : DeskToastController::app().state())
        DeskToastController::app().dismiss(t.id);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setNvTickerSource(nullptr);
    setDeskTimerSource(nullptr);
    setDeskClipboard(nullptr);
}

void GalleryContext::advanceMs(int ms) const
{
    const int step = 20;
    for (int done = 0; done < ms; done += step) {
        frames->advance(std::min(step, ms - done));
        timers->advance(std::chrono::milliseconds(std::min(step, ms - done)));
        QApplication::processEvents();
    }
    QApplication::processEvents();
}

QWidget *gallerySurface(QWidget *parent)
{
    auto *surface = new QFrame(parent);
    deskFillInTone(surface, &DeskColors::deskSurface);
    return surface;
}

bool registerGalleryPage(GalleryPage page)
{
    registeredPages().push_back(std::move(page));
    return true;
}

std::vector<GalleryPage> galleryPages()
{
    auto pages = registeredPages();
    std::sort(
        pages.begin(), pages.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return pages;
}

}  // namespace navira::gallery
