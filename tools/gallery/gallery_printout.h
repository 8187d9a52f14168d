#pragma once

// A printout as a browser lays it out: headless Chromium's picture of the page, shown in the
// gallery page's window (the printed sheet is white in both themes).

#include "gallery_page.h"

#include <QSize>
#include <QString>

namespace navira::gallery {

// Chromium's picture of `html` in a browser window of `windowSize`; without
// chromium-headless-shell the page says that it is needed.
void showPrintout(GalleryContext &ctx, const QString &html, QSize windowSize);

}  // namespace navira::gallery
