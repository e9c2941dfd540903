#pragma once
// The answer to the agent's "/verify" call on the IDE's bridge: the
// verification run over the project the call names, with the call's unsaved
// texts (or, when it brings none, the open session's), as the flat reply map
// the agent reads: "success", "verifyLabel", "stack", "verifyCommand",
// "output" (the clean line or the fix request), "error" on failure and
// "previewSummary" when the run has an error context.
//
// Plugs into the bridge as its verify handler:
//   bridge.configure(ask, firebase, OrvaneVerifyBridgeVerifyHandler(session));

#include "services/orvane/orvane_verify_bridge_request.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AiCursorVerifyChecks;

// What the verify answer needs of the open editor session and the turn.
class OrvaneVerifyBridgeSession {
public:
    virtual ~OrvaneVerifyBridgeSession() = default;
    // The type id of the project selected in the editor; none without one.
    virtual std::optional<QString> selectedProjectTypeId() const = 0;
    // The files the active turn's chat has edited.
    virtual QStringList editedFilePathsOfActiveChat() const = 0;
    // The session's texts by project path, after its pending saves are
    // written; used when the call brings no texts of its own.
    virtual QCoro::Task<QMap<QString, QString>> contentOverridesForVerify() = 0;
    // The current text of a path of the project; none when it has none.
    virtual std::optional<QString> readFileContent(const QString& projectRoot, const QString& path) const = 0;
};

class OrvaneVerifyBridgeVerifyHandler {
public:
    // `checks`: the run's checks, the standard ones when null (a test seam).
    explicit OrvaneVerifyBridgeVerifyHandler(std::shared_ptr<OrvaneVerifyBridgeSession> session,
                                             AiCursorVerifyChecks* checks = nullptr);

    QCoro::Task<QVariantMap> operator()(OrvaneVerifyBridgeRequest request) const;

private:
    std::shared_ptr<OrvaneVerifyBridgeSession> m_session;
    AiCursorVerifyChecks* m_checks = nullptr;
};
