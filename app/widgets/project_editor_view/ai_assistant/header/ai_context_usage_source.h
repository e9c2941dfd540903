#pragma once
// What the usage chip row under the chat header reads of the assistant (the
// selected chat's usage snapshot and report) and of the codebase index, and
// what its popups ask of them. Views keep no state: they read again on every
// change signal.

#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "model/ide/codebase_index_phase.h"
#include "services/ai/context/conversation_context_helper.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <optional>

class AiContextUsageSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AiContextUsageChip usageChip() const = 0;
    virtual std::optional<AiContextUsageReport> usageReport() const = 0;
    // {"subagents"} for members and while no user is known, else empty.
    virtual QSet<QString> hiddenSegmentIds() const = 0;
    // Sets the idle snapshot at once, or rebuilds it in the background.
    virtual void ensureUsageChipFresh() = 0;
    // The report the panel shows when there is none.
    virtual AiContextUsageReport usagePanelFallbackReport() = 0;
    // The messages the selected chat leaves out of its context on purpose.
    virtual int excludedMessageCount() const = 0;
    virtual QCoro::Task<void> clearContextExclusions() = 0;

Q_SIGNALS:
    // The snapshot, the report or the exclusions changed.
    void changed();
};

struct AiCodebaseIndexState {
    CodebaseIndexPhase phase = CodebaseIndexPhase::idle;
    int percentComplete = 0;
    std::optional<QString> workspaceRoot;
    std::optional<QDateTime> lastSynced;
    std::optional<QString> errorMessage;
    int fileCount = 0;
    int symbolCount = 0;
    bool autoIndex = true;
    bool respectIgnore = true;
    QString statusLabel;
    QString runtimeVersionLabel;
    // The open project's name, empty when none or blank.
    QString projectName;
};

class AiCodebaseIndexSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual AiCodebaseIndexState indexState() const = 0;
    virtual void sync() = 0;
    virtual void deleteIndex() = 0;
    virtual void setAutoIndexEnabled(bool on) = 0;
    virtual void setRespectIgnoreFiles(bool on) = 0;

Q_SIGNALS:
    void changed();
};
