#pragma once
// Least form of the user directory's masked key fingerprint, until the user
// directory builds its own: dots and the key's last four characters, never more.

#include <QString>

QString cursorKeyFingerprintLeast(const QString& key);
