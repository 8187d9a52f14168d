#include "engine/bundled_fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

#include <array>

namespace navira::engine {

namespace {

constexpr std::array<const char *, 5> kBundledFontFiles{
    ":/navira/fonts/Vazirmatn-Regular.ttf",
    ":/navira/fonts/Vazirmatn-Medium.ttf",
    ":/navira/fonts/Vazirmatn-SemiBold.ttf",
    ":/navira/fonts/Vazirmatn-Bold.ttf",
    ":/navira/fonts/NaviraMarks.ttf",
};

// The font's bytes as embedded: an uncompressed resource is handed over in place (it lives as
// long as the program), anything else is read through a file.
int addBundledFontFile(const QString &file)
{
    const QResource resource(file);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
        && resource.data()) {
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char *>(resource.data()), resource.size()));
    }
    return QFontDatabase::addApplicationFont(file);
}

QStringList registerFontFiles()
{
    QStringList families;
    for (const char *file : kBundledFontFiles) {
        const int id = addBundledFontFile(QString::fromLatin1(file));
        if (id < 0) {
            qWarning("bundled font %s could not be loaded", file);
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    // A font asked for by the UI family alone falls back to the marks too.
    QFont::insertSubstitution(QString::fromLatin1(kUiFontFamily),
                              QString::fromLatin1(kMarksFontFamily));
    return families;
}

}  // namespace

QStringList loadBundledFonts()
{
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    static const QStringList families = registerFontFiles();
    return families;
}

QStringList uiFontFamilies()
{
    return {QString::fromLatin1(kUiFontFamily), QString::fromLatin1(kMarksFontFamily)};
}

QString bundledFontLicenceText()
{
    QFile licence(QStringLiteral(":/navira/fonts/OFL.txt"));
    if (!licence.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(licence.readAll());
}

}  // namespace navira::engine
