#include "services/ai/agent/cursor_meta_generate_service.h"

#include "model/ai/ai_cursor_usage.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "infra/async/event_loop_yield.h"
#include "infra/async/shared_future.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

void console(const QString& line)
{
    qCWarning(lcAgent).noquote() << line;
}

// What the run delivered so far; shared with the send, which may end after
// the answer has been given (a time-out).
struct GenerateRun {
    QString text;
    std::optional<AiCursorUsage> usage;
    std::optional<QString> runId;
    std::optional<QString> failure;
    bool ended = false;
    SharedFuture<bool> finished;
    std::shared_ptr<CursorStreamSubscription> subscription = std::make_shared<CursorStreamSubscription>();

    // Only the first completion or failure counts. The waiter resumes from
    // the event loop, not inside the send that delivered the event.
    void end(std::optional<QString> why = std::nullopt)
    {
        if (ended)
            return;
        ended = true;
        failure = std::move(why);
        SharedFuture<bool> outcome = finished;
        runAfterCurrentWork(QCoreApplication::instance(), [outcome]() mutable { outcome.settle(true); });
    }

    void take(const CursorStreamEvent& event)
    {
        if (ended)
            return;
        if (event.kind == CursorStreamEventKind::run && !event.runId.value_or(QString()).trimmed().isEmpty())
            runId = event.runId->trimmed();
        if (event.kind == CursorStreamEventKind::message && event.type == u"assistant"_s && event.text && !event.text->isEmpty())
            text += *event.text;
        switch (event.kind) {
        case CursorStreamEventKind::agent:
        case CursorStreamEventKind::run:
        case CursorStreamEventKind::message:
            if (event.usage)
                usage = event.usage;
            break;
        case CursorStreamEventKind::done:
            if (text.isEmpty() && !event.resultText.value_or(QString()).trimmed().isEmpty())
                text = event.resultText->trimmed();
            if (event.usage)
                usage = event.usage;
            end();
            break;
        case CursorStreamEventKind::error: {
            const QString message = event.message.value_or(QString());
            console(u"CursorMetaGenerateService.generate failed: "_s + (message.isEmpty() ? u"unknown error"_s : message));
            end(message.isEmpty() ? u"meta generate failed"_s : message);
            break;
        }
        }
    }

    std::optional<AiVertexUsage> vertexUsage() const
    {
        if (!usage)
            return std::nullopt;
        return usage->toVertexUsage();
    }
};

} // namespace

CursorMetaGenerateService::CursorMetaGenerateService(CursorAgentClient& client)
    : m_client(client)
{
}

CursorMetaCredentials CursorMetaGenerateService::chooseCredentials(const CursorApiKeyResolution& resolution,
                                                                  const std::optional<QString>& apiKey,
                                                                  const std::optional<QString>& runToken)
{
    const QString personal =
        resolution.source == CursorApiKeySource::personalAccount ? resolution.key.value_or(QString()).trimmed() : QString();
    if (!personal.isEmpty())
        return {personal, QString()};
    return {apiKey.value_or(QString()).trimmed(), runToken.value_or(QString()).trimmed()};
}

QString CursorMetaGenerateService::composeMessage(const QString& instructions, const QString& content)
{
    const QString head = instructions.trimmed();
    const QString body = content.trimmed();
    return head.isEmpty() ? body : head + u"\n\n---\n\n"_s + body;
}

QCoro::Task<CursorMetaGenerateResult> CursorMetaGenerateService::generate(QString agentMode, QString modelId, QString projectFolder,
                                                                         QString instructions,
                                                                         std::optional<AiCursorTurnModelParams> modelParams,
                                                                         QString content, std::optional<QString> apiKey,
                                                                         std::optional<QString> runToken,
                                                                         std::chrono::milliseconds timeout)
{
    const QString folder = projectFolder.trimmed();
    const QString model = modelId.trimmed();
    if (folder.isEmpty() || model.isEmpty())
        co_return CursorMetaGenerateResult{};

    // The key check runs on; past its limit it counts as failed.
    SharedFuture<std::optional<QString>> check = startShared(m_client.validateApiKey());
    auto checking = check.wait(keyCheckLimit);
    const std::optional<std::optional<QString>> checked = co_await checking;
    const std::optional<QString> keyProblem = checked ? *checked : std::optional<QString>(u"api_key_check_timeout"_s);
    if (keyProblem) {
        console(u"CursorMetaGenerateService.generate: "_s + *keyProblem);
        co_return CursorMetaGenerateResult{};
    }

    const CursorMetaCredentials credentials = chooseCredentials(CursorApiKeyResolver::resolve(), apiKey, runToken);
    const QString& key = credentials.key;
    const QString& token = credentials.runToken;
    if (key.isEmpty() && token.isEmpty()) {
        console(u"CursorMetaGenerateService.generate: missing_run_token"_s);
        co_return CursorMetaGenerateResult{};
    }

    CursorSendRequest request;
    if (!key.isEmpty())
        request.agentKey = key;
    request.projectFolder = folder;
    request.message = composeMessage(instructions, content);
    request.mode = agentMode;
    request.modelId = model;
    if (!token.isEmpty())
        request.runToken = token;
    request.modelParams = modelParams;
    request.keepAgent = false;

    auto run = std::make_shared<GenerateRun>();
    GuardedScope::start([](CursorAgentClient& client, std::shared_ptr<GenerateRun> state,
                           CursorSendRequest sending) -> QCoro::Task<void> {
        try {
            auto streaming = client.send(sending, [state](const CursorStreamEvent& event) { state->take(event); },
                                         state->subscription);
            co_await streaming;
            state->end();
        } catch (const std::exception& error) {
            if (!state->ended)
                console(u"CursorMetaGenerateService.generate stream error: "_s + ErrorText::of(error));
            state->end(ErrorText::of(error));
        }
    }(m_client, run, request));

    auto waiting = run->finished.wait(timeout);
    const std::optional<bool> finished = co_await waiting;
    if (!finished) {
        run->end(u"Cursor meta generate exceeded %1s"_s.arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
        if (run->runId) {
            GuardedScope::start([](CursorAgentClient& client, QString id) -> QCoro::Task<void> {
                try {
                    auto cancelling = client.cancelRun(id);
                    co_await cancelling;
                } catch (const std::exception& error) {
                    console(u"CursorMetaGenerateService.generate: cancelRun failed: "_s + ErrorText::of(error));
                }
            }(m_client, *run->runId));
        }
    }
    // The send stops at its next step; it may finish after this answer.
    run->subscription->cancel();
    if (run->failure) {
        console(u"CursorMetaGenerateService.generate failed: "_s + *run->failure);
        co_return CursorMetaGenerateResult{std::nullopt, run->vertexUsage(), run->runId};
    }
    const QString text = run->text.trimmed();
    co_return CursorMetaGenerateResult{text.isEmpty() ? std::nullopt : std::optional<QString>(text), run->vertexUsage(),
                                       run->runId};
}
