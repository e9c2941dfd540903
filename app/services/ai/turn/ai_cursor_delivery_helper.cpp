// Failure texts of an agent turn mapped to one support code and a message the user can act on.
#include "services/ai/turn/ai_cursor_delivery_helper.h"

#include "kernels/js/js_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>

#include <array>
#include <initializer_list>

namespace {

struct CodeRow {
    // The list only refers to its backing array. Rows are read in place from the static table,
    // because a copied row would not carry its phrases along.
    std::initializer_list<const char*> phrases;
    int code;
};

// First row whose phrase the failure contains decides; the usage row comes
// before the key rows so "HTTP 429 … unauthorized" reads as a limit.
const std::array<CodeRow, 8>& codeRows()
{
    // Rows overlap, so their order is part of the result. "Unauthorized: invalid API key" is a
    // rejected key only because that row stands before the one with "unauthorized", which would
    // make it a transport failure. Phrases are compared with lowered text and must be written in
    // lower case.
    static const std::array<CodeRow, 8> rows = {{
        {{"out of usage", "increase limits", "rate limit", "usage limit", "resource_exhausted", "resource exhausted",
          "quota", "too many requests", "429"},
         AiCursorDeliveryHelper::usageLimit},
        {{"auth_check_timed_out"}, AiCursorDeliveryHelper::transportFailure},
        {{"invalid user api key", "invalid api key", "bad_user_api_key"}, AiCursorDeliveryHelper::apiKeyRejected},
        {{"unauthorized", "authentication", "models_failed", "models_validation_failed", "missing_run_token",
          "run_token_secret_missing", "invalid_run_token", "validation failed"},
         AiCursorDeliveryHelper::transportFailure},
        {{"missing_api_key", "cursor api key is not configured"}, AiCursorDeliveryHelper::missingApiKey},
        {{"empty response", "gateway_empty_response"}, AiCursorDeliveryHelper::emptyReply},
        {{"post-verify", "verify still"}, AiCursorDeliveryHelper::verifyFailing},
        {{"cursor sidecar", "ai runtime did not start", "sidecar did not start", "connection closed",
          "connection reset", "connection refused", "broken pipe", "socketexception", "eaddrinuse",
          "address already in use", "already has active run", "agent_run_timed_out", "agent_stream_idle_timed_out",
          "durable_stream_ended", "stream_idle_timeout", "sse_idle_timeout", "send_durable_failed",
          "forcefully terminated", "http/2 error", "connection is being"},
         AiCursorDeliveryHelper::transportFailure},
    }};
    return rows;
}

// Every lookup goes through this, so surrounding white space and letter case never affect the
// mapping.
QString normalized(const QString& failure)
{
    return jsTrim(failure).toLower();
}

} // namespace

// Phrases are plain substrings and may match anywhere in the text. "Error: Broken pipe" is
// lowered, passes the first seven rows and ends as transportFailure, 45655. Text that matches no
// row gets the same code as blank text.
int AiCursorDeliveryHelper::supportCodeFor(const QString& failure)
{
    const QString text = normalized(failure);
    if (text.isEmpty())
        return unknownFailure;
    for (const CodeRow& row : codeRows()) {
        for (const char* phrase : row.phrases) {
            if (text.contains(QLatin1String(phrase)))
                return row.code;
        }
    }
    return unknownFailure;
}

QString AiCursorDeliveryHelper::messageForSupportCode(int code)
{
    switch (code) {
    case missingApiKey:
        return QStringLiteral("AI assistant isn't ready. Check your connection and Retry. If you are an admin or "
                              "developer, you can add a personal API key in IDE Settings.");
    case apiKeyRejected:
        return QStringLiteral("AI sign-in failed. If you use a personal API key (admin/dev), check IDE Settings. "
                              "Otherwise Retry in a moment.");
    case usageLimit:
        return QStringLiteral("Usage limit reached. Try again later or choose another model.");
    case transportFailure:
        return QStringLiteral("The assistant stopped unexpectedly. Tap Retry to continue in this chat.");
    case emptyReply:
        return QStringLiteral("The assistant returned an empty reply. Tap Retry.");
    case verifyFailing:
        return QStringLiteral("Verify still has issues. Check Problems and try again.");
    // Takes unknownFailure as well as any number that is not a support code, so every input yields
    // a message.
    default:
        return QStringLiteral("The assistant couldn't finish. Tap Retry to try again.");
    }
}

// Internal codes with a more exact message are tried first, and only then the general message of
// the support code. The wording can therefore differ from that of the logged code:
// "missing_run_token" is coded as transportFailure, yet the user reads that the assistant isn't
// ready yet. Blank text matches no row and gets the unknown-failure message.
QString AiCursorDeliveryHelper::userMessageFor(const QString& failure)
{
    const QString text = normalized(failure);
    struct MessageRow {
        std::initializer_list<const char*> codes;
        const char* message;
    };
    // First match wins here too. A row added here changes only the wording; the support code, and
    // with it the chat's recoverability, comes from the other table.
    static const std::array<MessageRow, 6> rows = {{
        {{"missing_run_token", "run_token_secret_missing"},
         "AI assistant isn't ready yet. Retry in a moment. If this keeps happening, update Orvane Rezidez to the "
         "latest version."},
        {{"auth_check_timed_out"}, "The AI assistant is still starting. Wait a moment, then tap Retry."},
        {{"sidecar_unhealthy"},
         "AI assistant isn't ready yet. Retry in a moment. If this keeps happening, restart Orvane Rezidez."},
        {{"durable_stream_ended"}, "Connection dropped mid-turn. Tap Retry to continue in this chat."},
        {{"agent_stream_idle_timed_out"}, "The assistant went quiet for too long. Tap Retry to continue in this chat."},
        {{"agent_run_timed_out"},
         "This turn took too long and was stopped. Tap Retry, or try a smaller request in this chat."},
    }};
    for (const MessageRow& row : rows) {
        for (const char* code : row.codes) {
            if (text.contains(QLatin1String(code)))
                return QString::fromUtf8(row.message);
        }
    }
    return messageForSupportCode(supportCodeFor(failure));
}

// Narrower than the transportFailure code: "broken pipe" has that code but answers false here. All
// three codes also stand in the phrase table, so a new one belongs in both places to keep its
// support code.
bool AiCursorDeliveryHelper::isStreamLegTransportFailure(const QString& failure)
{
    const QString text = normalized(failure);
    return !text.isEmpty() &&
           (text.contains(QLatin1String("agent_stream_idle_timed_out")) ||
            text.contains(QLatin1String("agent_run_timed_out")) || text.contains(QLatin1String("durable_stream_ended")));
}

// Usage limits, key problems and failing verification answer false. Blank or unrecognised text
// maps to unknownFailure and so counts as recoverable.
bool AiCursorDeliveryHelper::isRecoverableInChat(const QString& failure)
{
    const int code = supportCodeFor(failure);
    return code == unknownFailure || code == transportFailure || code == emptyReply;
}

void AiCursorDeliveryHelper::logInternalError(const QString& failure)
{
    // The number is filled in before the failure text is appended, so a percent sequence in that
    // text is not taken for a placeholder.
    QString line = QStringLiteral("AiCursorDeliveryHelper: code=%1").arg(supportCodeFor(failure));
    // Logs the trimmed text in its original case, not the lowered form used for matching; a blank
    // failure logs the code alone.
    const QString detail = jsTrim(failure);
    if (!detail.isEmpty())
        line += QStringLiteral(" detail=") + detail;
    qCWarning(lcAi).noquote() << line;
}
