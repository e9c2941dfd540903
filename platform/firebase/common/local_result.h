#pragma once
// The outcome of a local-backend operation: a value, or the reason it failed.

#include <QString>

#include <optional>
#include <utility>

namespace orvane::platform::firebase {

template <class T>
class [[nodiscard]] LocalResult {
public:
    static LocalResult success(T value)
    {
        LocalResult result;
        result.m_value = std::move(value);
        return result;
    }
    static LocalResult failure(QString error)
    {
        LocalResult result;
        result.m_error = std::move(error);
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const QString& error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};

} // namespace orvane::platform::firebase
