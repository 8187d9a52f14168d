#pragma once

// A printed page as a browser lays it out: headless Chromium takes a screenshot of the page and
// the gallery shows it (or says that the program is missing).

#include "gallery_page.h"

#include <QString>

namespace navira::gallery {

void showBrowserPrintout(GalleryContext &ctx, const QString &html, int width, int height);

}  // namespace navira::gallery
