#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace navira::db {

// One slot of a companion: absent (the write leaves the column alone), present with a value, or
// present and null (the write sets the column to NULL). Three states, kept explicit so that
// "leave it" and "clear it" can never be confused the way nested optionals invite.
template<class T>
class Value
{
public:
    Value() = default;
    Value(T value) : m_state(State::Present), m_value(std::move(value)) {}
    // A nullable field copied into a slot: a null field becomes a present null.
    Value(std::optional<T> value) : m_state(State::Present), m_value(std::move(value)) {}
    template<class U = T, class = std::enable_if_t<std::is_same_v<U, QString>>>
    Value(const char *utf8) : m_state(State::Present), m_value(QString::fromUtf8(utf8))
    {}

    static Value absent() { return Value(); }
    static Value null()
    {
        Value v;
        v.m_state = State::Present;
        return v;
    }

    bool isPresent() const { return m_state == State::Present; }
    bool isAbsent() const { return m_state == State::Absent; }
    bool isNull() const { return isPresent() && !m_value.has_value(); }
    const T &value() const
    {
        if (!isPresent() || !m_value)
            throw std::logic_error("companion slot holds no value");
        return *m_value;
    }
    const std::optional<T> &optional() const { return m_value; }

    bool operator==(const Value &other) const = default;

private:
    enum class State { Absent, Present };
    State m_state = State::Absent;
    std::optional<T> m_value;
};

}  // namespace navira::db
