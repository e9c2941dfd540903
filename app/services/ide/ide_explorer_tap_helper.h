#pragma once
// A second primary tap on the same explorer row within 300 ms (inclusive)
// counts as a double tap.

#include <QString>

#include <optional>

class IdeExplorerTapHelper {
public:
    static constexpr qint64 doubleTapWindowMicros = 300000;

    static bool isDoubleTap(qint64 nowMicros, const QString& key, const std::optional<QString>& lastKey,
                            std::optional<qint64> lastMicros)
    {
        if (!lastKey || !lastMicros)
            return false;
        const qint64 elapsed = nowMicros - *lastMicros;
        return key == *lastKey && elapsed >= 0 && elapsed <= doubleTapWindowMicros;
    }
};
