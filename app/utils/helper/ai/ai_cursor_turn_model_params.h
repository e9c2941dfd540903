#pragma once
// The model parameters of one agent turn as the turn engine resolved them.
// The turn engine fills it; the transport only hands on its sidecar form.

#include <QString>
#include <QVariantList>

#include <optional>

struct AiCursorTurnModelParams {
    bool fastMode = false;
    // The thinking or effort parameter of the model and the chosen value.
    std::optional<QString> levelParameterId;
    std::optional<QString> levelValue;

    // {"id": "fast", "value": "true"} when fast mode is on, then the level
    // entry when both its id and value are set; each a map of two texts.
    QVariantList toSdkParams() const;
};
