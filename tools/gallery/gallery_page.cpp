#include "gallery_page.h"

#include <QApplication>

#include <algorithm>

namespace navira::gallery {

namespace {

std::vector<GalleryPage> &registeredPages()
{
    static std::vector<GalleryPage> pages;
    return pages;
}

}  // namespace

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
