#include "core/errors/desk_exception.h"

namespace navira {

DeskException::DeskException(const char *typeName, QString message)
    : m_message(std::move(message)), m_what(std::string(typeName) + ": " + m_message.toStdString())
{}

}  // namespace navira
