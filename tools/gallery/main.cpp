// gallery [folder] [--only name,name...] [--switched] | --help
// Renders every registered page of the shared components (and of the screens that add theirs)
// offscreen, in the light and the dark theme, to <folder>/<page>-light.png and -dark.png, and
// writes <folder>/index.html that shows them side by side. A few pages are also built in one
// theme and shown after a live switch to the other, as a user switches in the settings:
// <page>-switched-light.png (built dark) and -switched-dark.png (built light); --switched does so
// for every page rendered. Exits non-zero when a page fails to render or an asked-for page does not
// exist.

#include "engine/bundled_fonts.h"
#include "gallery_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

using namespace navira;           // NOLINT: local to this tool
using namespace navira::gallery;  // NOLINT

// The pages also rendered after a live theme switch: the frame, the workspace, the chips, and
// the dialogs, panels and popovers whose colours were once set when they were made.
const QStringList kSwitchedPages = {QStringLiteral("shell-frame"),
                                    QStringLiteral("shell-sync-strip"),
                                    QStringLiteral("shell-clock"),
                                    QStringLiteral("front-desk-day"),
                                    QStringLiteral("front-desk-filters"),
                                    QStringLiteral("toasts"),
                                    QStringLiteral("block-time-range"),
                                    QStringLiteral("booking-slideover-slot"),
                                    QStringLiteral("patient-panel-adult"),
                                    QStringLiteral("waitlist-form"),
                                    QStringLiteral("outbox-conflict-panel"),
                                    QStringLiteral("outbox-review"),
                                    QStringLiteral("settings-owner"),
                                    QStringLiteral("appointment-panel-scheduled"),
                                    QStringLiteral("waitlist-detail-candidates"),
                                    QStringLiteral("patients-list")};

// `switched`: built in the other theme, then switched to `dark` before the picture.
bool renderGalleryPage(const GalleryPage &page, bool dark, const QString &file, bool switched)
{
    QImage image;
    showGalleryPage(
        page, dark, switched, [&image](QWidget &window) { image = window.grab().toImage(); });
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "could not render %s\n", qPrintable(file));
        return false;
    }
    return true;
}

bool writeGalleryIndex(const QString &folder,
                       const std::vector<GalleryPage> &pages,
                       bool switchEvery)
{
    QFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<!doctype html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\">"
           "<title>Navira Desk gallery</title><style>body{font-family:sans-serif;margin:24px}"
           "section{margin-bottom:32px}img{max-width:48%;border:1px solid #ccc;margin:4px}"
           "</style><h1>Navira Desk gallery</h1>\n";
    for (const GalleryPage &page : pages) {
        const QString name = page.name.toHtmlEscaped();
        out << "<section><h2>" << page.caption.toHtmlEscaped() << " <small>(" << name
            << ")</small></h2><img src=\"" << name << "-light.png\" alt=\"" << name
            << " light\"><img src=\"" << name << "-dark.png\" alt=\"" << name << " dark\">";
        if (switchEvery || kSwitchedPages.contains(page.name)) {
            out << "<br><img src=\"" << name << "-switched-light.png\" alt=\"" << name
                << " switched to light\"><img src=\"" << name << "-switched-dark.png\" alt=\""
                << name << " switched to dark\">";
        }
        out << "</section>\n";
    }
    out << "</html>\n";
    return true;
}

constexpr const char *kUsage
    = "usage: gallery [folder] [--only name,name...] [--switched]\n"
      "  folder      where the pictures and index.html go (default: ./gallery)\n"
      "  --only      render only the named pages\n"
      "  --switched  render every page also after a live switch of the theme\n"
      "  --help      show this and render nothing\n";

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    navira::engine::loadBundledFonts();

    // Only a plain argument names the folder: an option it does not know (a mistyped one, or
    // one of another program) is refused rather than taken for a folder to fill with pictures.
    QString folder = QStringLiteral("gallery");
    bool folderGiven = false;
    QStringList only;
    bool switchEvery = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const auto refuse = [](const char *what, const QString &argument) {
            std::fprintf(stderr, "gallery: %s: %s\n%s", what, qPrintable(argument), kUsage);
            return 2;
        };
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QStringLiteral("--switched")) {
            switchEvery = true;
        } else if (arg == QStringLiteral("--only")) {
            if (i + 1 >= argc)
                return refuse("--only needs the names of pages", arg);
            only = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return refuse("unknown option", arg);
        } else if (folderGiven) {
            return refuse("one folder only, not also", arg);
        } else {
            folder = arg;
            folderGiven = true;
        }
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(folder));
        return 1;
    }

    std::vector<GalleryPage> pages;
    for (const GalleryPage &page : galleryPages()) {
        if (only.isEmpty() || only.contains(page.name))
            pages.push_back(page);
    }
    int status = 0;
    for (const QString &name : only) {
        if (std::none_of(
                pages.begin(), pages.end(), [&](const auto &p) { return p.name == name; })) {
            std::fprintf(stderr, "no gallery page named %s\n", qPrintable(name));
            status = 1;
        }
    }
    for (const GalleryPage &page : pages) {
        for (bool dark : {false, true}) {
            const QString file = QDir(folder).filePath(
                page.name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            if (!renderGalleryPage(page, dark, file, false))
                status = 1;
            if (!switchEvery && !kSwitchedPages.contains(page.name))
                continue;
            const QString switchedFile
                = QDir(folder).filePath(page.name
                                        + (dark ? QStringLiteral("-switched-dark.png")
                                                : QStringLiteral("-switched-light.png")));
            if (!renderGalleryPage(page, dark, switchedFile, true))
                status = 1;
        }
    }
    if (!writeGalleryIndex(folder, pages, switchEvery))
        status = 1;
    std::printf("%s: %d pages\n", qPrintable(folder), int(pages.size()));
    return status;
}
