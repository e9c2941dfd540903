#pragma once
// The model parameters of one agent turn as the turn engine resolved them.
// The turn engine fills it; the transport only hands on its sidecar form.

#include <QString>
#include <QVariantList>

#include <optional>

struct AiCursorTurnModelParams {
    bool fast = false;
    // The thinking or effort parameter of the model and the chosen value.
    std::optional<QString> thinkingParameterId;
    std::optional<QString> thinkingValue;

    bool isEmpty() const { return !fast && !thinkingValue; }
    // {"id": "fast", "value": "true"} when fast is on, then the thinking entry
    // (both trimmed) when its id and value are both non-blank; each a map of
    // two texts.
    QVariantList toSdkParams() const;

    bool operator==(const AiCursorTurnModelParams&) const = default;
};
