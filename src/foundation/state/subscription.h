#pragma once

#include <QMetaObject>

#include <memory>

namespace navira::state {

// Owns one registration of a callback. Destroying (or cancelling) it stops the deliveries, so a
// screen or service that keeps its subscriptions as members can never be called after it died.
// Outliving the thing it listens to is harmless.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(QMetaObject::Connection connection);
    // For registrations kept by a weak reference on the other side: dropping the token ends them.
    explicit Subscription(std::shared_ptr<void> token);

    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void cancel();
    bool isActive() const;

private:
    QMetaObject::Connection m_connection;
    std::shared_ptr<void> m_token;
};

}  // namespace navira::state
