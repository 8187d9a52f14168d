#include "engine/bundled_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

#include <array>

namespace navira::engine {

namespace {

constexpr std::array<const char *, 4> kBundledFontFiles{
    ":/navira/fonts/Vazirmatn-Regular.ttf",
    ":/navira/fonts/Vazirmatn-Medium.ttf",
    ":/navira/fonts/Vazirmatn-SemiBold.ttf",
    ":/navira/fonts/Vazirmatn-Bold.ttf",
};

QStringList registerFontFiles()
{
    QStringList families;
    for (const char *file : kBundledFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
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
    return families;
}

}  // namespace

QStringList loadBundledFonts()
{
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    static const QStringList families = registerFontFiles();
    return families;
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
