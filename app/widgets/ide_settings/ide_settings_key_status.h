#pragma once
// The read-only status of the coding-agent key an administrator assigned to the
// signed-in account: one explanation and the key's masked fingerprint. The key
// itself is never shown, and no key can be entered here.

#include <QWidget>

#include <optional>

class AssignedApiKeyStatus : public QWidget {
    Q_OBJECT
public:
    AssignedApiKeyStatus(bool administrator, const std::optional<QString>& key, QWidget* parent = nullptr);
    // Present and not blank.
    static bool keyIsSet(const std::optional<QString>& key);
};
