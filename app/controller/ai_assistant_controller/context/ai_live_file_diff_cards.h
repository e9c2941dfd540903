#pragma once
// The live file-diff card of a file changed while a turn streams (by the
// agent's file tools or by another writer on disk). The file is read and
// compared with its baseline on a background worker, never on the UI thread;
// the card then takes its place in the turn's display and a synthesized
// file-diff block goes into the stream text, so later full parses produce the
// card themselves. A card is only replaced by one that shows more: more
// changed lines or a richer card. A newer read of the same file wins over an
// older one that finishes later.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "infra/async/lifetime_guard.h"
#include "model/ai/ai_activity_item.h"
#include "model/ai/parsed_ai_chat_display.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class AiAssistantEditBaselines;
class AiAssistantStreamDisplay;
class AiAssistantTurns;
struct AiActiveTurnSession;

class AiLiveFileDiffCards {
public:
    AiLiveFileDiffCards(AiAssistantTurns& turns, AiAssistantEditBaselines& baselines,
                        AiAssistantStreamDisplay& display);

    // What the worker gets: plain copies, nothing shared.
    struct Read {
        std::optional<QString> root;
        QString path;
        QString baseline;
    };
    using Reader = AiFileDiffActivity (*)(const Read& read);
    // Reads the file under the root and compares it with the baseline.
    static AiFileDiffActivity readAndCompare(const Read& read);
    // Tests watch the worker through their own reader.
    void setReader(Reader reader) { m_reader = reader; }

    // Starts the card's update and lets it run.
    void ensureLiveFileDiffCardForPath(const AiTurnContext& context, const QString& path);
    // The same, to await (tests).
    QCoro::Task<void> updateLiveFileDiffCard(AiTurnContext context, QString path);

    // The card of the file from its current text (none: gone or unreadable)
    // and its baseline. Pure; runs on the worker.
    static AiFileDiffActivity liveFileDiffActivity(const QString& path, const std::optional<QString>& currentText,
                                                   const QString& baseline);
    // First non-empty: turn baseline, in-memory text, editor review baseline,
    // synced clean text (placeholders count as none).
    QString liveCardBaseline(const AiActiveTurnSession& turn, const QString& path);
    // The display with the card put in (appended or replaced in place, in the
    // activities and the timeline); none when the existing card shows as much.
    static std::optional<ParsedAiChatDisplay> withLiveCard(const ParsedAiChatDisplay& display,
                                                           const AiFileDiffActivity& card);
    static int indexOfFileDiffForPath(const QList<AiActivityItem>& activities, const QString& path);

private:
    AiAssistantTurns& m_turns;
    AiAssistantEditBaselines& m_baselines;
    AiAssistantStreamDisplay& m_display;
    QHash<QString, quint64> m_readSequence; // by chat id and path
    quint64 m_nextRead = 0;
    Reader m_reader = &readAndCompare;
    // A read that ends after this piece is gone does nothing.
    LifetimeGuard m_lifetime;
};
