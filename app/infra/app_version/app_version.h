#pragma once
// The installed application's version against the lowest version remote
// configuration allows (the caller reads it from the configuration). Versions
// are three whole numbers compared in order: 1.4.2 is older than 1.4.10.

#include <QString>

#include <array>

class AppVersion {
public:
    using Numbers = std::array<int, 3>;

    static AppVersion& instance();

    // The installed version, from the application's package information.
    QString currentVersion() const;

    // Whether `current` is older than `required`.
    static bool isUpdateRequired(const QString& current, const QString& required);
    // Whether the installed version is older than `requiredVersion` (what the
    // remote configuration requires on this desktop).
    bool shouldUpdate(const QString& requiredVersion) const;

    // Blank gives 1.0.0; missing parts are 0, parts past the third are
    // dropped; any part that is not a whole number gives 1.0.0 ("1.5.0-beta").
    static Numbers parseVersion(const QString& version);

private:
    AppVersion() = default;
};
