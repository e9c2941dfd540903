/*
 * Converts published diagnostics into typed entries and back into maps, keeping each raw map so
 * that keys without a field of their own survive the round trip.
 */
#include "services/lsp/lsp_errors.h"

QVariantMap LspErrors::toJson() const
{
    QVariantMap json = raw;
    json.insert(QStringLiteral("severity"), severity);
    json.insert(QStringLiteral("range"), range);
    json.insert(QStringLiteral("message"), message);
    return json;
}

QList<LspErrors> lspErrorsFromDiagnostics(const QVariantList& diagnostics)
{
    QList<LspErrors> errors;
    for (const QVariant& element : diagnostics) {
        if (element.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap raw = element.toMap();
        bool numeric = false;
        // A missing or non-numeric severity fails the conversion and becomes 0, which the check
        // below drops along with negative values.
        int severity = raw.value(QStringLiteral("severity")).toInt(&numeric);
        if (!numeric)
            severity = 0;
        if (severity < 1)
            continue;
        errors.append({severity, raw.value(QStringLiteral("range")).toMap(),
                       raw.value(QStringLiteral("message")).toString(), raw});
    }
    return errors;
}
