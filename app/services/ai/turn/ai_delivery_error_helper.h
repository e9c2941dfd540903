#pragma once
// Whether an assistant text is only a delivery failure (an "Error:" line, a
// gateway error payload or a bare web status phrase) rather than a reply.

#include <QString>

namespace AiDeliveryErrorHelper {

// Trimmed and not empty, and "Error:" first, a gateway payload or a bare phrase.
bool isDeliveryErrorText(const QString& text);
// One of the fourteen status phrases, optionally emphasised and with its
// status code ("502 Bad Gateway", "**Bad Gateway**"), on one line or repeated
// alone on every line.
bool looksLikeBareHttpErrorPhrase(const QString& text);
// A single JSON object with a gateway "error", or a vertex/gateway error code
// member anywhere in the text.
bool looksLikeGatewayErrorPayload(const QString& text);

} // namespace AiDeliveryErrorHelper
