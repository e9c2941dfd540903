#pragma once
// The standing instruction every agent turn receives as its private skill
// context: who the assistant is, how it edits code in the project's stack, how
// it talks in the chat panel, the security rules, the web tier overlays and
// the sections of the skill documentation chosen for the turn, closed by the
// rule packs.
//
// Per turn set the design-brief flag is set and each skill's sections are
// chosen (by the section resolver, unchanged) and recorded. A single skill's
// instruction is built once per cache key, project type and flag value and
// then served from memory; turns that need one key at the same time share one
// build. Several skills are joined afresh from the stored rendered sections.
// Nothing is ever dropped: instructions stay for the life of the object. The
// sections come from `index`, which must outlive it. The program holds one
// prompt (the skills' runtime, OrvaneSkillRuntime); a test makes its own.
//
// UI thread only.

#include "services/ai/context/orvane_skill_section_index.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

struct AiSkillTurnSignals;
struct AiTurnPlan;
template <class T>
class SharedFuture;

class OrvaneSkillSystemPrompt {
public:
    explicit OrvaneSkillSystemPrompt(OrvaneSkillSectionIndex& index);
    ~OrvaneSkillSystemPrompt();
    OrvaneSkillSystemPrompt(const OrvaneSkillSystemPrompt&) = delete;
    OrvaneSkillSystemPrompt& operator=(const OrvaneSkillSystemPrompt&) = delete;

    // The start-up initialisation: nothing to do, texts load per project and
    // per turn.
    QCoro::Task<void> initialize();

    // Throws the section index's std::runtime_error while the index is empty.
    QCoro::Task<void> ensureLoadedForTurnSet(bool fullPack, QString projectRoot, QString projectTypeId,
                                             AiSkillTurnSignals turnSignals, QStringList skillIds, int skillBudget,
                                             std::optional<AiTurnPlan> turnPlan);
    // One skill of a turn set; gives its cache key.
    QCoro::Task<QString> ensureLoadedForTurn(bool fullPack, QString projectRoot, QString projectTypeId,
                                             AiSkillTurnSignals turnSignals, QString skillId, int skillBudget,
                                             std::optional<AiTurnPlan> turnPlan);

    // The skill's latest instruction with the rule packs. Throws
    // std::logic_error when the skill was not loaded in a turn set, or its key
    // has no instruction.
    QString instructionFor(const QString& skillId) const;
    QString instructionForSkillIds(const QString& projectTypeId, const QStringList& skillIds) const;

    bool designBriefRequired() const { return m_designBriefRequired; }

    // Test seam: builds can be held at their start until `gate` settles, and
    // counted.
    struct Testing {
        static void holdBuilds(OrvaneSkillSystemPrompt& prompt, const std::optional<SharedFuture<bool>>& gate);
        static int buildCount(const OrvaneSkillSystemPrompt& prompt);
    };

private:
    struct StoredInstruction {
        QString text;
        QString projectTypeId;
        bool designBriefRequired = false;
    };
    struct State;

    QCoro::Task<QString> loadSectionsInto(QString projectTypeId, QList<OrvaneSkillSection> sections, QString skillId);
    QCoro::Task<void> writeInstructionForCacheKey(QString cacheKey, QString projectTypeId,
                                                  QList<OrvaneSkillSection> sections, QString skillId);
    const QString& cacheKeyOrThrow(const QString& skillId) const;

    OrvaneSkillSectionIndex& m_index;
    QHash<QString, StoredInstruction> m_instructionByKey;
    QHash<QString, QString> m_keyBySkill;
    QHash<QString, QList<OrvaneSkillSection>> m_sectionsBySkill;
    QHash<QString, QStringList> m_renderedByKey;
    bool m_designBriefRequired = false;
    // The pending builds and the test seam's gate (SharedFuture kept out of
    // this header).
    std::unique_ptr<State> m_state;
};
