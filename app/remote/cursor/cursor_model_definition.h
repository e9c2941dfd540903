#pragma once
// An agent model and its tunable parameters, as the sidecar lists them.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct CursorModelParameter {
    QString id;
    // Lowest setting first, in the sidecar's order.
    QStringList values;

    // The allowed value nearest to a wanted level on the level ladder
    // ("false" ... "max"; "true" stands where "high" does).
    std::optional<QString> nearestValue(const QString& wanted) const;
    std::optional<QString> lowestValue() const;
    std::optional<QString> highestValue() const;

    bool operator==(const CursorModelParameter&) const = default;
};

struct CursorModelDefinition {
    QString id;
    QList<CursorModelParameter> parameters;

    // The first parameter whose id names thinking or effort.
    std::optional<CursorModelParameter> thinkingParameter() const;
    std::optional<CursorModelParameter> parameter(const QString& id) const;
    bool supportsFast() const;

    bool operator==(const CursorModelDefinition&) const = default;
};

namespace CursorModelCatalogHelper {
// The definitions in a ListModels answer: an array, or an object's "models" or
// "items" array; skips what does not fit. Never fails.
QList<CursorModelDefinition> parseModelsResponse(const QVariant& decoded);
} // namespace CursorModelCatalogHelper
