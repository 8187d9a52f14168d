#include "engine/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace navira::engine {

bool installQtPersianTranslation()
{
    static const bool installed = [] {
        // Owned by the application: it lives as long as the texts it translates.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(QStringLiteral(":/navira/translations/qtbase_fa.qm"))) {
            qWarning("the bundled Persian texts of Qt could not be loaded");
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

}  // namespace navira::engine
