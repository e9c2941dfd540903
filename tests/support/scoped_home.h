#pragma once
// Points HOME at a folder for a test's lifetime and hides the login user's
// name (USER, LOGNAME) and the application's home (ORVANE_HOME), so that code
// that prefers either falls back to this HOME. Restores all four after.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class ScopedHome {
public:
    explicit ScopedHome(const QString& home)
    {
        for (auto& [name, value] : m_saved)
            value = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        qputenv("HOME", home.toLocal8Bit());
        qunsetenv("USER");
        qunsetenv("LOGNAME");
        qunsetenv("ORVANE_HOME");
    }
    ~ScopedHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::array<std::pair<const char*, std::optional<QByteArray>>, 4> m_saved{
        {{"HOME", std::nullopt}, {"USER", std::nullopt}, {"LOGNAME", std::nullopt}, {"ORVANE_HOME", std::nullopt}}};
};
