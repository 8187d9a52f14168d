#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace navira::testing {

// A folder that exists for the life of the object and is removed with everything in it.
class TempFolder
{
public:
    TempFolder();

    const QString &path() const noexcept { return m_path; }
    // The path of a file inside the folder (not created).
    QString filePath(const QString &name) const;
    // The whole content of a file inside the folder; empty when it does not exist.
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace navira::testing
