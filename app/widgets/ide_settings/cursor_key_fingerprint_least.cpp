/*
 * Masks a key for display; after trimming, 12 characters give dots alone and 13 add the tail.
 */
#include "widgets/ide_settings/cursor_key_fingerprint_least.h"

QString cursorKeyFingerprintLeast(const QString& key)
{
    const QString trimmed = key.trimmed();
    // Short keys show nothing of themselves.
    const QString tail = trimmed.size() > 12 ? trimmed.right(4) : QString();
    return QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022") + tail;
}
