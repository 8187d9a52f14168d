#pragma once

// The gallery's pages. Each page registers itself from its own file (NAVIRA_GALLERY_PAGE), so a
// screen adds its pages without editing a shared list.

#include "core/widgets/desk_services.h"
#include "core/widgets/nv_ticker.h"
#include "foundation/time/manual_timer_source.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace navira::gallery {

// What a page builds into: its window (right to left, on the page background of the theme in
// force) and the hand-driven frames and timers of the run.
struct GalleryContext
{
    QWidget *window = nullptr;
    bool dark = false;
    ManualTickerSource *frames = nullptr;
    ManualTimerSource *timers = nullptr;
    FakeDeskClipboard *clipboard = nullptr;
    // Set by a page whose picture shows where the keyboard's focus is.
    bool showsKeyboardFocus = false;

    // Moves frames and timers together, then lets Qt lay out and paint.
    void advanceMs(int ms) const;
};

struct GalleryPage
{
    QString name;  // file name stem: <name>-light.png, <name>-dark.png
    QString caption;
    QSize size;
    std::function<void(GalleryContext &)> build;
};

bool registerGalleryPage(GalleryPage page);
// Builds `page` in a window of its own, in `dark` (or, `switched`, in the other theme and then
// switched live to `dark`, as the settings do), lets it come to rest and hands the window to
// `look` before it closes. Restores the seams the page used.
void showGalleryPage(const GalleryPage &page,
                     bool dark,
                     bool switched,
                     const std::function<void(QWidget &window)> &look);
// A frame filled with the surface colour of the theme in force, also after a live switch: what a
// page lays a component on that sits on a card or panel in the desk.
QWidget *gallerySurface(QWidget *parent);
// Every registered page, sorted by name.
std::vector<GalleryPage> galleryPages();

}  // namespace navira::gallery

// Registers a page; the block that follows builds it into ctx.window.
#define NAVIRA_GALLERY_PAGE(id, caption, width, height)                          \
    static void navira_gallery_build_##id(navira::gallery::GalleryContext &ctx); \
    [[maybe_unused]] static const bool navira_gallery_registered_##id            \
        = navira::gallery::registerGalleryPage(                                  \
            {QStringLiteral(#id).replace(QLatin1Char('_'), QLatin1Char('-')),    \
             QStringLiteral(caption),                                            \
             QSize(width, height),                                               \
             &navira_gallery_build_##id});                                       \
    static void navira_gallery_build_##id([[maybe_unused]] navira::gallery::GalleryContext &ctx)
