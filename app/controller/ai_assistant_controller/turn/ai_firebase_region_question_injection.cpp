// A Firebase region question that a tool's result carries, shown in the chat
// once: the region question helpers give its block, the prompt gate remembers
// that the chat has seen it.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "services/firebase/firebase_agent_prompt_gate_helper.h"
#include "services/firebase/firebase_region_question_helper.h"

#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

namespace {

// A map, or a JSON text of one; else empty.
QVariantMap mapOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QString) {
        const QByteArray text = value.toString().toUtf8();
        // Parsing with exceptions off turns malformed text into a discarded value, which is no
        // object and so ends as the empty map.
        const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
        if (document.is_object())
            return JsonVariant::fromJson(document).toMap();
    }
    return {};
}

// The first "orvaneQuestion" map of the result, its "structuredContent",
// "result" or "output".
QVariantMap questionOfToolResult(const QVariant& result)
{
    const QVariantMap map = mapOf(result);
    if (map.isEmpty())
        return {};
    // An empty map counts as absent here, so the search goes on to the wrappers.
    if (const QVariantMap direct = mapOf(map.value(QStringLiteral("orvaneQuestion"))); !direct.isEmpty())
        return direct;
    for (const char* inner : {"structuredContent", "result", "output"}) {
        // Each level may be a map or JSON text, so {"output": "{\"orvaneQuestion\": {\"id\":
        // \"r1\"}}"} yields the map with id "r1". The search goes one wrapper deep, no further.
        const QVariantMap nested = mapOf(map.value(QLatin1String(inner)));
        if (const QVariantMap question = mapOf(nested.value(QStringLiteral("orvaneQuestion"))); !question.isEmpty())
            return question;
    }
    return {};
}

} // namespace

void AiAssistantAgentQuestions::maybeInjectFirebaseRegionQuestion(const QString& chatId, const CursorStreamEvent& event)
{
    // A missing status becomes an empty string and passes; only the two in-progress states wait
    // for a later event.
    const QString status = event.toolStatus.value_or(QString()).trimmed().toLower();
    if (status == u"running" || status == u"in_progress")
        return;
    const QVariantMap question = questionOfToolResult(event.result);
    // A result without a question gives an empty map and so an empty id, which makes this one
    // check cover both cases.
    const QString id = question.value(QStringLiteral("id")).toString().trimmed();
    if (id.isEmpty())
        return;
    // Looked up before the gate is marked: without a turn to append to, the id must stay unmarked,
    // or the question would count as shown unseen.
    AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId);
    if (!session)
        return;
    if (AiAskBridgeHelper::streamAlreadyHasQuestion(id, session->currentStreamText())) {
        // The text already holds the question, so only the mark is set; a later event with this id
        // then appends nothing.
        FirebaseAgentPromptGateHelper::markQuestionShown(chatId, id);
        return;
    }
    if (!FirebaseAgentPromptGateHelper::markQuestionShown(chatId, id))
        return;
    // The leading blank line keeps the block apart from text already streamed.
    session->appendStreamingChunk(QStringLiteral("\n\n") + FirebaseRegionQuestionHelper::fence(question)
                                  + QStringLiteral("\n"));
    // Rebuild after the append and before the notification, so the UI refreshes from a cache that
    // includes the question.
    m_pieces.turns.runWithTurnSync(chatId, [this](const AiTurnContext& context) {
        m_pieces.display.rebuildStreamDisplayCache(context);
    });
    m_pieces.host.notifyUi();
}
