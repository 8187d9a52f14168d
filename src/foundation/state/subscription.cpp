/*
 * Holds one registration as a Qt connection or as a shared token. Ending it goes through cancel(),
 * which the destructor and move assignment also call; a second call finds nothing left to end.
 */
#include "foundation/state/subscription.h"

#include <QObject>

#include <utility>

namespace navira::state {

Subscription::Subscription(QMetaObject::Connection connection) : m_connection(std::move(connection))
{}

Subscription::Subscription(std::shared_ptr<void> token) : m_token(std::move(token)) {}

// The source is left empty, so its destructor cannot disconnect the registration that has just
// moved here.
Subscription::Subscription(Subscription &&other) noexcept
    : m_connection(std::exchange(other.m_connection, {})), m_token(std::move(other.m_token))
{}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_connection = std::exchange(other.m_connection, {});
        m_token = std::move(other.m_token);
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

void Subscription::cancel()
{
    if (m_connection)
        QObject::disconnect(m_connection);
    m_connection = {};
    m_token.reset();
}

bool Subscription::isActive() const
{
    return bool(m_connection) || m_token != nullptr;
}

}  // namespace navira::state
