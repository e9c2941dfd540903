#pragma once
// A chat's working memory, carried from turn to turn inside the chat document
// (member "contextWorkingMemory"): the active goal, the recently edited files,
// the last edits, decisions and facts, the user's constraints, the composer's
// targets and the file open in the editor. Lists are bounded (see the limits);
// reading is lenient: members of the wrong kind read as absent, texts are
// trimmed and repeats dropped.

#include "model/ai/ai_context_last_touch.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

struct AiContextWorkingMemory {
    static constexpr int maxEditedPaths = 8;
    static constexpr int maxLastTouches = 12;
    static constexpr int maxFacts = 24;
    static constexpr int maxConstraints = 20;
    static constexpr int maxComposerTargets = 8;

    QString activeGoal;
    QStringList editedPaths;
    QList<AiContextLastTouch> lastTouches;
    QStringList facts;
    QStringList constraints;
    QStringList composerTargets;
    QString openFilePath;
    qint64 updatedAtMs = 0;

    // Only the members that are not empty, in the stored order.
    QVariantMap toMap() const;
    static AiContextWorkingMemory fromMap(const QVariantMap& map);
    bool isEmpty() const;

    bool operator==(const AiContextWorkingMemory&) const = default;
};
