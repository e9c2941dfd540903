/*
 * Reads loosely typed stored values into plain texts, lists and integers, answering an empty value
 * or 0 where the kind does not fit.
 */
#include "model/ai/ai_context_record_readers.h"

#include "kernels/js/js_text.h"
#include "model/account/user_map_readers.h"

#include <QSet>

#include <cmath>

namespace AiContextRecordReaders {

QStringList distinctTrimmedTexts(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    QStringList out;
    QSet<QString> seen;
    for (const QVariant& item : value.toList()) {
        const QString entry = jsTrim(item.toString());
        // Comparison follows trimming, so " a", "a" and "" give just "a".
        if (entry.isEmpty() || seen.contains(entry))
            continue;
        seen.insert(entry);
        out << entry;
    }
    return out;
}

qint64 roundedMilliseconds(const QVariant& value)
{
    if (UserMapReaders::isInteger(value))
        return value.toLongLong();
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return 0;
    const double number = value.toDouble();
    // Lies just below the qint64 limit of about 9.22e18, so llround() gets only values it can
    // represent. Infinities, NaN and larger numbers give 0; 2.5 gives 3.
    constexpr double largest = 9.0e18;
    return std::isfinite(number) && std::abs(number) < largest ? qint64(std::llround(number)) : 0;
}

QString text(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QVariantMap
        || value.typeId() == QMetaType::QVariantList)
        return {};
    return value.toString();
}

} // namespace AiContextRecordReaders
