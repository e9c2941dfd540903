#pragma once
// What the end of a turn needs beyond the assistant's own pieces, one small
// interface per neighbour:
//
//   AiTurnFinishWorkspace   the project folder, the editor and source control
//                           after a turn (scrub, layout repair, index view,
//                           tree and revision notes, the cloud auto-save
//                           setting, writing a file of the turn to disk);
//   AiTurnFinishBilling     the active leg's billing flush and the turn's
//                           pending billing (the billing piece);
//   AiTurnContextAfterTurn  the conversation context after a turn: compaction
//                           before the next send, the usage chip, the working
//                           memory and the baselines the display prepared.
//
// The application's forms are in ai_turn_finish_app_neighbours.h.

#include "model/message/message_model.h"
#include "model/project/file_model.h"
#include "services/ai/core/ai_turn_plan.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct AiActiveTurnSession;
struct AiContextLastTouch;

class AiTurnFinishWorkspace {
public:
    virtual ~AiTurnFinishWorkspace() = default;
    // Removes skill material of the product that the agent copied into the
    // project; answers the removed project-relative paths.
    virtual QCoro::Task<QStringList> scrubProjectArtifacts(QString projectRoot) = 0;
    // Attaches the folder to the codebase index view and refreshes its status.
    virtual QCoro::Task<void> refreshWorkspaceUi(QString projectRoot) = 0;
    // Repairs the Flutter layout mistakes among the paths the turn wrote;
    // answers every project-relative path moved or rewritten.
    virtual QCoro::Task<QStringList> removeLegacyLayoutMistakes(QString projectRoot, QStringList turnPaths) = 0;
    // The editor's tree: these paths changed on disk.
    virtual void notifyProjectTreeChanged(const QStringList& paths) = 0;
    // Source control shows the turn's changes (started, not awaited).
    virtual void refreshSourceControl() = 0;
    virtual bool hasNotedLocalChanges(const QString& projectId) = 0;
    // The IDE setting "cloudAutoSaveEnabled".
    virtual bool cloudAutoSaveEnabled() = 0;
    // A pending disk-revision notification of the editor is delivered now.
    virtual void flushPendingDiskRevisionNotify() = 0;
    // The file open in the editor.
    virtual std::optional<QString> openEditorFilePath() = 0;
    // Writes one file the turn applied into the project; false when not written.
    virtual QCoro::Task<bool> persistFileToDisk(FileModel file, QString projectId) = 0;
};

class AiTurnFinishBilling {
public:
    virtual ~AiTurnFinishBilling() = default;
    virtual QCoro::Task<void> flushActiveLegBilling(QString chatId) = 0;
    virtual void clearPendingTurnBilling(AiActiveTurnSession& session) = 0;
};

// What the working memory of a chat is updated from after a turn.
struct AiTurnMemoryInput {
    QString responseText;
    QStringList editedPaths;
    QVariantMap currentMemory;
    std::optional<QString> openFilePath;
    QList<AiContextLastTouch> lastTouches;
    QString userPrompt;
    std::optional<AiTurnPlan> plan;
};

class AiTurnContextAfterTurn {
public:
    virtual ~AiTurnContextAfterTurn() = default;
    // Syncs the chat's context exclusions and makes sure its conversation
    // summary exists, within their limits; never fails.
    virtual QCoro::Task<void> prepareContextCompactionForSend(QString chatId) = 0;
    virtual void refreshUsageChipSnapshot() = 0;
    // The chat's new working memory; none when it stays as it is.
    virtual std::optional<QVariantMap> workingMemoryAfterTurn(const AiTurnMemoryInput& input) = 0;
    // The baselines stored with the assistant message of a turn that applied
    // files (the display's baselines, the diff cards' and the stream's).
    virtual FileBaselines persistedFileBaselines(const AiActiveTurnSession& session, const QString& responseText) = 0;
};
