/*
 * Builds what() as "<Type>: <message>" before the message is moved into its own member.
 */
#include "core/errors/desk_exception.h"

namespace navira {

DeskException::DeskException(const char *typeName, QString message)
    : FoundationError(std::string(typeName) + ": " + message.toStdString())
    , m_message(std::move(message))
{}

}  // namespace navira
