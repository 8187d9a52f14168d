#pragma once

#include "foundation/errors/foundation_error.h"

#include <QString>

#include <exception>
#include <string>

namespace navira {

// The base of every failure the application raises itself. Its message is meant for people
// when the type says so (DeskStateException, OutboxActionException); what() is for logs and
// reads "<Type>: <message>". It shares the foundation's base, so one catch stops any failure of
// ours.
class DeskException : public FoundationError
{
public:
    const QString &message() const { return m_message; }

protected:
    DeskException(const char *typeName, QString message);

private:
    QString m_message;
};

// The desk refuses an operation for a reason the user must read (a file type that is not
// accepted, an amount that is not the balance due, ...). Screens show the message unchanged.
class DeskStateException : public DeskException
{
public:
    explicit DeskStateException(QString message)
        : DeskException("DeskStateException", std::move(message))
    {}
};

// The outbox refused an operation (undo, discard, requeue, ...); shown with its Persian message.
class OutboxActionException : public DeskException
{
public:
    explicit OutboxActionException(QString message)
        : DeskException("OutboxActionException", std::move(message))
    {}
};

}  // namespace navira
