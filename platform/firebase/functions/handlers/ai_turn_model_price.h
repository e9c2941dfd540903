#pragma once
// The backend's own price list for AI turns: for the model a turn names, the
// rate it bills at and the largest turn it allows. The host fills it from the
// program's model catalogue and billing configuration; clients never set it.

#include <QString>

#include <functional>
#include <optional>

namespace orvane::platform::firebase {

// What the backend's model catalogue says of one model.
struct AiTurnModelPrice {
    // Whole wallet tokens per 100 model tokens.
    qint64 tokenPerCent = 0;
    // The largest turn the model allows: its context window plus as much
    // assumed output.
    qint64 maxTurnModelTokens = 0;

    // The largest amount one turn of the model can be priced at.
    qint64 maxTurnBillable() const { return (tokenPerCent * maxTurnModelTokens + 99) / 100; }
};
// The model a turn names (its agent model id, sent as "modelTier"), or none
// when the backend does not bill that model.
using AiTurnModelCatalogue = std::function<std::optional<AiTurnModelPrice>(const QString& modelId)>;

} // namespace orvane::platform::firebase
