/*
 * Runs the checks for one bridge request and flattens the result into a reply map. The call
 * operator passes the session and the request to a free coroutine, which settles stack, texts and
 * reader, awaits the orchestrator and fills the reply from its snapshot.
 */
#include "services/orvane/orvane_verify_bridge_verify_handler.h"

#include "services/ai/turn/ai_cursor_verify_run.h"
#include "services/project/orvane_stack_meta_helper.h"

namespace {

// The parameters are taken by value, so they live in the coroutine's frame while it is suspended.
// `checks` stays a raw pointer and must outlive the run.
QCoro::Task<QVariantMap> answerVerify(std::shared_ptr<OrvaneVerifyBridgeSession> session, AiCursorVerifyChecks* checks,
                                      OrvaneVerifyBridgeRequest request)
{
    QString root = request.projectRoot;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const OrvaneStackMetaModel stack =
        OrvaneStackMetaHelper::read(root).value_or(
            OrvaneStackMetaHelper::resolve(root, session->selectedProjectTypeId().value_or(QString())));

    QMap<QString, QString> overrides = request.contentOverrides;
    if (overrides.isEmpty()) {
        auto collecting = session->contentOverridesForVerify();
        overrides = co_await collecting;
    }
    // The reader owns its own session pointer and root. A file without text becomes an empty
    // string, so the run sees no difference between a missing and an empty file.
    const AiCursorVerifyOrchestrator::FileReader reader = [session, root](const QString& path) {
        return session->readFileContent(root, path).value_or(QString());
    };
    // A blank type id is handed on as none, not as an empty name.
    std::optional<QString> typeId;
    if (!stack.projectTypeId.trimmed().isEmpty())
        typeId = stack.projectTypeId;
    auto running = AiCursorVerifyOrchestrator::run(overrides, session->editedFilePathsOfActiveChat(), root, typeId,
                                                   reader, checks);
    const AiCursorVerifySnapshot snapshot = co_await running;

    QVariantMap reply;
    const bool success = snapshot.analyzeResult.success;
    reply.insert(QStringLiteral("success"), success);
    reply.insert(QStringLiteral("verifyLabel"), snapshot.verifyLabel);
    reply.insert(QStringLiteral("stack"), stack.stack);
    reply.insert(QStringLiteral("verifyCommand"), stack.verifyCommand);
    reply.insert(QStringLiteral("output"),
                 success ? snapshot.verifyLabel + QStringLiteral(": clean. All Orvane checks passed — no fixes needed.")
                         : snapshot.formatForAgentFix());
    if (!success)
        reply.insert(QStringLiteral("error"), snapshot.analyzeResult.error.value_or(QStringLiteral("verify_failed")));
    const QString context = snapshot.errorContext.trimmed();
    // The text is trimmed first, so its first line is not blank: "\nE1\nE2" gives "E1".
    if (!context.isEmpty())
        reply.insert(QStringLiteral("previewSummary"), context.section(QLatin1Char('\n'), 0, 0));
    co_return reply;
}

} // namespace

OrvaneVerifyBridgeVerifyHandler::OrvaneVerifyBridgeVerifyHandler(std::shared_ptr<OrvaneVerifyBridgeSession> session,
                                                                 AiCursorVerifyChecks* checks)
    : m_session(std::move(session)), m_checks(checks)
{
}

QCoro::Task<QVariantMap> OrvaneVerifyBridgeVerifyHandler::operator()(OrvaneVerifyBridgeRequest request) const
{
    return answerVerify(m_session, m_checks, std::move(request));
}
