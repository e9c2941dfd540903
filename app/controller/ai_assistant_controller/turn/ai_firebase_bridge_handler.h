#pragma once
// The agent's Firebase calls on the callback bridge: creating, linking,
// filling and deploying the user's own Firebase back end.
//
// Rules kept here:
// - only the Firebase project the open project is bound to is touched; another
//   requested project id is refused ("cross_project_forbidden");
// - backends are created only when the agent names them (or uploads files):
//   detected but unnamed missing services are reported, never created;
// - a region question parks the request as pending work of its chat and
//   project; the user's answer in that chat and project resumes it, so an
//   answer never reaches another chat's or project's request.
// Paths (`projectRoot`, `localPaths`, `destFolder`) reach the handler already
// confined to the open project by the bridge; a thrown helper error there
// becomes a 500 reply with a generic text.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/turn/ai_firebase_bridge_neighbours.h"
#include "model/project/project_model.h"
#include "services/orvane/firebase_pending_bridge_work.h"

#include <QHash>

// Where a call comes from: the open project and the chat of the running turn.
class AiFirebaseBridgeScope {
public:
    virtual ~AiFirebaseBridgeScope() = default;
    virtual QString openProjectId() const = 0;
    virtual std::optional<ProjectModel> openProject() const = 0;
    // The streaming chat, else the active turn's chat, else the selected chat.
    virtual QString currentChatId() const = 0;
    // The user's answers to question cards, keyed "<chat id>:<question id>"
    // (oldest first), of the chat whose answers are at hand.
    virtual QList<std::pair<QString, QString>> questionAnswers() const = 0;
};

class AiFirebaseBridgeHandler final : public AiRegionQuestionSide {
public:
    struct Neighbours {
        AiFirebaseBridgeScope& scope;
        AiFirebaseLink& link;
        AiFirebaseServices& services;
        AiFirebaseDeploy& deploy;
    };

    // The deploy actions by their exact names, in order.
    static const QStringList& deployActions();

    explicit AiFirebaseBridgeHandler(Neighbours neighbours) : m_n(neighbours) {}

    // Queued behind the project's earlier Firebase requests (one at a time per
    // project folder).
    QCoro::Task<QVariantMap> runFirebaseServicesBridgeRequest(OrvaneFirebaseServicesBridgeRequest request);

    std::optional<FirebasePendingBridgeWork> pendingWork(const QString& chatId, const QString& projectId) const;

    // The region question side of the agent questions.
    bool isRegionQuestion(const QString& questionId) override;
    QCoro::Task<void> resumePendingWorkAfterRegionAnswer(QString answer, AiQuestionPrompt question) override;
    std::optional<QString> continuationNote() override { return m_note; }
    void clearContinuationNote() override { m_note.reset(); }

    static QVariantMap blockedMap(const QString& error, FirebaseServicesUserAction action, const QString& text,
                                  const std::optional<QStringList>& services = std::nullopt,
                                  const std::optional<QStringList>& missing = std::nullopt);

private:
    struct Linked {
        std::optional<QVariantMap> blocked;
        QString projectId;
    };

    QCoro::Task<QVariantMap> runRequest(OrvaneFirebaseServicesBridgeRequest request);
    QCoro::Task<QVariantMap> runServices(OrvaneFirebaseServicesBridgeRequest request, QString root);
    QCoro::Task<QVariantMap> runDeploy(QString action, OrvaneFirebaseServicesBridgeRequest request, QString root);
    QCoro::Task<Linked> linkedProject(std::optional<QString> requestedId, QString root);
    QCoro::Task<std::optional<QVariantMap>> authGate(QString projectId, QVariantMap prefs, QString root,
                                                     QList<FirebaseProvisionableService> services);
    void stashPendingWork(const QVariantMap& blocked, const OrvaneFirebaseServicesBridgeRequest& request);
    void clearPendingWork();
    QString pendingKey() const;

    Neighbours m_n;
    QHash<QString, FirebasePendingBridgeWork> m_pending;
    std::optional<QString> m_note;
};
