#pragma once
// Whether an assistant reply is really a delivery failure.
// Least form until the agent run helpers land: the "Error:" prefix, gateway
// error payloads by their codes, and a short list of bare web status phrases.

#include <QString>

namespace AiDeliveryErrorHelper {

bool looksLikeGatewayErrorPayload(const QString& text);
bool isBareWebStatusErrorPhrase(const QString& text);
// Trimmed and not empty, and "Error:" first, a gateway payload or a bare phrase.
bool isDeliveryErrorText(const QString& text);

} // namespace AiDeliveryErrorHelper
