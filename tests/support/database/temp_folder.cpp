#include "support/database/temp_folder.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace navira::testing {

TempFolder::TempFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder: "
                                 + m_dir.errorString().toStdString());
    m_path = m_dir.path();
}

QString TempFolder::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name);
}

QByteArray TempFolder::readFile(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace navira::testing
