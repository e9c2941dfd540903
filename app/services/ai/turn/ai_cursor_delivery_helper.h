#pragma once
// Failure texts of an agent turn (an internal code such as
// "agent_stream_idle_timed_out" or a raw sidecar or gateway error) mapped to
// one support code (45650-45657; there is no 45653) and the message a user can
// act on. Total: an absent or empty text is the unknown failure.

#include <QString>

class AiCursorDeliveryHelper {
public:
    static constexpr int unknownFailure = 45650;
    static constexpr int missingApiKey = 45651;
    static constexpr int apiKeyRejected = 45652;
    static constexpr int usageLimit = 45654;
    static constexpr int transportFailure = 45655;
    static constexpr int emptyReply = 45656;
    static constexpr int verifyFailing = 45657;

    static int supportCodeFor(const QString& failure);
    static QString userMessageFor(const QString& failure);
    static QString messageForSupportCode(int code);
    // A stream leg that died (idle, run time-out, durable stream ended) rather
    // than an answer.
    static bool isStreamLegTransportFailure(const QString& failure);
    // Unknown, transport and empty-reply failures can be retried in the chat.
    static bool isRecoverableInChat(const QString& failure);
    static void logInternalError(const QString& failure);
};
