#pragma once

// The workstation's small files in the application support folder (the desk settings, the
// workspace preferences), read and written off the UI thread. A write goes to a temporary file
// that is flushed to disk and then renamed over the old one, so the file holds either the old or
// the whole new content, never half of it.

#include "core/errors/desk_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace navira {

// A support file could not be read or written (no access, a full disk). The message names the
// file's role and the operation, never its content.
class DeskSupportFileException : public DeskException
{
public:
    explicit DeskSupportFileException(QString message)
        : DeskException("DeskSupportFileException", std::move(message))
    {}
};

// The file's bytes, none when it does not exist. `role` names the file in a failure ("the
// settings file").
QCoro::Task<std::optional<QByteArray>> readSupportFile(QString path, QString role);

// Replaces the file's content whole, creating `folder` when missing.
QCoro::Task<> writeSupportFile(QString folder, QString path, QByteArray content, QString role);

}  // namespace navira
