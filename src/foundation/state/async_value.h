#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace navira::state {

// What a screen shows for something it loads: still loading, the data, or the failure. A reload
// keeps the last data beside the loading or error state, so a list does not blank out while it
// is fetched again.
template<typename T>
class AsyncValue
{
public:
    enum class Status { Loading, Data, Error };

    AsyncValue() = default;

    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_value = std::move(previous);
        return v;
    }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr failure, std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_error = std::move(failure);
        v.m_value = std::move(previous);
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Error; }
    // True with fresh data, and also while reloading or failed when earlier data is kept.
    bool hasValue() const { return m_value.has_value(); }
    // The data, fresh or kept; null when there is none.
    const T *value() const { return m_value ? &*m_value : nullptr; }
    const std::optional<T> &valueOrNothing() const { return m_value; }
    const std::exception_ptr &error() const { return m_error; }

    bool operator==(const AsyncValue &) const = default;

private:
    Status m_status = Status::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

}  // namespace navira::state
