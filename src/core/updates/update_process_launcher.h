#pragma once

#include "core/errors/desk_exception.h"

#include <QString>
#include <QStringList>

namespace navira {

// Starts a program detached (the desk neither waits for it nor keeps a tie to it). Throws when
// it cannot be started.
class UpdateProcessLauncher
{
public:
    virtual ~UpdateProcessLauncher() = default;
    virtual void startDetached(const QString &program, const QStringList &arguments) = 0;
};

// Windows: QProcess::startDetached; a start that fails throws DeskStateException.
class DetachedUpdateProcessLauncher final : public UpdateProcessLauncher
{
public:
    void startDetached(const QString &program, const QStringList &arguments) override;
};

// Installing a release is a Windows feature; its message is for the receptionist.
class UpdateInstallUnsupportedException : public DeskException
{
public:
    static constexpr const char *kMessage
        = "نصب به‌روزرسانی فقط در ویندوز ممکن است.";
    UpdateInstallUnsupportedException()
        : DeskException("UpdateInstallUnsupportedException", QString::fromUtf8(kMessage))
    {}
};

// Other systems: app packages and their installer exist only on Windows, so every start throws
// UpdateInstallUnsupportedException and nothing runs.
class UnsupportedUpdateProcessLauncher final : public UpdateProcessLauncher
{
public:
    void startDetached(const QString &program, const QStringList &arguments) override;
};

}  // namespace navira
