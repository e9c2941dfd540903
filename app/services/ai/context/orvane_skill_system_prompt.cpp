/*
 * Turns the sections chosen for a skill into instruction text, in two phases. The asynchronous
 * phase resolves the sections, derives a cache key from them, records key and sections under the
 * skill id, and renders and stores the text unless a matching record exists. The second phase is
 * plain const reads that follow skill id to key to stored text, so they throw if loading has not
 * come first. A map of pending builds lets turns that overlap at a suspension point wait for one
 * build. The design-brief flag is shared by the whole object and is compared with each stored
 * record.
 */
#include "services/ai/context/orvane_skill_system_prompt.h"

#include "infra/async/shared_future.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/context/ai_rule_pack.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/ai_skill_catalog.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "services/ai/context/orvane_skill_prompt_text.h"

#include <stdexcept>

// An entry is in `pendingByKey` only while its build runs; it is taken out on success and on
// failure alike.
struct OrvaneSkillSystemPrompt::State {
    // Settles (or fails) when the key's build ends.
    QHash<QString, SharedFuture<bool>> pendingByKey;
    // Read once at the start of each build, so a change here reaches only builds that start later.
    std::optional<SharedFuture<bool>> buildGate;
    // Counts builds started, failed ones included, because it goes up before any other work.
    int builds = 0;
};

OrvaneSkillSystemPrompt::OrvaneSkillSystemPrompt(OrvaneSkillSectionIndex& index)
    : m_index(index), m_state(std::make_unique<State>())
{
}

// Defined here because deleting through the unique_ptr needs the complete State, which the header
// only declares.
OrvaneSkillSystemPrompt::~OrvaneSkillSystemPrompt() = default;

QCoro::Task<void> OrvaneSkillSystemPrompt::initialize()
{
    co_return;
}

QCoro::Task<void> OrvaneSkillSystemPrompt::ensureLoadedForTurnSet(bool fullPack, QString projectRoot,
                                                                  QString projectTypeId, AiSkillTurnSignals turnSignals,
                                                                  QStringList skillIds, int skillBudget,
                                                                  std::optional<AiTurnPlan> turnPlan)
{
    auto built = m_index.ensureBuilt();
    co_await built;
    // Set after the await, so an empty index throws and leaves the old flag in place, and before
    // the loop, because loading compares stored records with it.
    m_designBriefRequired = turnSignals.designBriefRequired();
    // Skills load one after another. An exception ends the loop: the skills before it stay loaded,
    // and those after it keep the key and sections of their last load, if they had one.
    for (const QString& skillId : skillIds) {
        auto loading = ensureLoadedForTurn(fullPack, projectRoot, projectTypeId, turnSignals, skillId, skillBudget,
                                           turnPlan);
        co_await loading;
    }
}

QCoro::Task<QString> OrvaneSkillSystemPrompt::ensureLoadedForTurn(bool fullPack, QString projectRoot,
                                                                  QString projectTypeId, AiSkillTurnSignals turnSignals,
                                                                  QString skillId, int skillBudget,
                                                                  std::optional<AiTurnPlan> turnPlan)
{
    auto built = m_index.ensureBuilt();
    co_await built;
    // The resolver gets a null pointer when the turn has no plan; otherwise it points into this
    // coroutine's own parameter, which outlives the call.
    const QList<OrvaneSkillSection> sections =
        AiSkillSectionResolver::resolve(m_index, fullPack, projectRoot, turnSignals,
                                        skillId, skillBudget, turnPlan ? &*turnPlan : nullptr);
    auto loading = loadSectionsInto(projectTypeId, sections, skillId);
    const QString key = co_await loading;
    co_return key;
}

QCoro::Task<QString> OrvaneSkillSystemPrompt::loadSectionsInto(QString projectTypeId,
                                                               QList<OrvaneSkillSection> sections, QString skillId)
{
    const QString key = OrvaneSkillSectionIndex::cacheKeyFor(projectTypeId, sections, skillId);
    // Recorded before the first suspension and whatever the build's outcome, so the latest load of
    // a skill decides which key the readers follow.
    m_keyBySkill.insert(skillId, key);
    m_sectionsBySkill.insert(skillId, sections);
    // Example: turns A and B both need key K. A finds nothing stored or pending and builds; B
    // finds A's entry and waits. When B goes round again, it returns K if A's record has its
    // project type and the current flag. If not, B builds and replaces the record under the same
    // K.
    for (;;) {
        const auto stored = m_instructionByKey.constFind(key);
        if (stored != m_instructionByKey.cend() && stored->projectTypeId == projectTypeId
            && stored->designBriefRequired == m_designBriefRequired)
            co_return key;
        const auto pending = m_state->pendingByKey.constFind(key);
        if (pending == m_state->pendingByKey.cend())
            break;
        // Another turn builds this key: wait for it, then check again (it may
        // have built for another project type or flag value).
        const SharedFuture<bool> other = pending.value();
        // `other` is a copy of the handle because the builder removes the hash entry during this
        // wait, after which `pending` must not be used.
        auto waiting = other.wait();
        co_await waiting;
    }
    SharedFuture<bool> build;
    // Nothing suspends between the failed lookup above and this insert, so on the one thread no
    // other turn can start a second build of the key.
    m_state->pendingByKey.insert(key, build);
    // The exception is carried out of the handler so that the clean-up below is the same for both
    // outcomes.
    std::exception_ptr failure;
    try {
        auto writing = writeInstructionForCacheKey(key, projectTypeId, sections, skillId);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the future settles or fails: a waiter looks in this map again, and one
    // whose record does not match would keep waiting on a finished build.
    m_state->pendingByKey.remove(key);
    if (failure) {
        build.fail(failure);
        std::rethrow_exception(failure);
    }
    build.settle(true);
    co_return key;
}

QCoro::Task<void> OrvaneSkillSystemPrompt::writeInstructionForCacheKey(QString cacheKey, QString projectTypeId,
                                                                       QList<OrvaneSkillSection> sections,
                                                                       QString skillId)
{
    ++m_state->builds;
    if (m_state->buildGate) {
        // The copy keeps the gate usable if the seam replaces or clears it while this build is
        // held.
        const SharedFuture<bool> gate = *m_state->buildGate;
        auto holding = gate.wait();
        co_await holding;
    }
    // The flag of this build: the text and its record agree on it.
    const bool designBrief = m_designBriefRequired;
    QStringList rendered;
    // The binding text, when there is one, goes ahead of all sections.
    if (const std::optional<QString> binding = AiCustomSkillHelper::customGuidanceBinding(sections))
        rendered.append(*binding);
    // A section of skill "web_skill", tier "core" and slug "intro" starts with "## web_skill ·
    // core#intro", then a blank line, then its body.
    for (const OrvaneSkillSection& section : sections)
        rendered.append(QStringLiteral("## ") + section.skillId + QStringLiteral(" \u00b7 ") + section.tier
                        + QLatin1Char('#') + section.slug + QStringLiteral("\n\n") + section.body);
    std::optional<QString> summary;
    // An option with an empty id counts as not in the catalogue; such a skill, like an empty skill
    // id, gets no summary.
    if (!skillId.isEmpty() && !AiSkillCatalog::optionFor(skillId).id.isEmpty())
        summary = m_index.summaryFor(sections, skillId);
    // Both maps are written without a suspension in between, so a reader finds the pieces and the
    // full text of the same build. The pieces are kept for joining several skills.
    m_renderedByKey.insert(cacheKey, rendered);
    m_instructionByKey.insert(
        cacheKey, StoredInstruction{OrvaneSkillPromptText::buildInstruction(!rendered.isEmpty(), projectTypeId, rendered,
                                                                            summary, designBrief),
                                    projectTypeId, designBrief});
}

// The reference points into the hash and holds only until `m_keyBySkill` next changes; the callers
// here use it up before returning.
const QString& OrvaneSkillSystemPrompt::cacheKeyOrThrow(const QString& skillId) const
{
    const auto key = m_keyBySkill.constFind(skillId);
    if (key == m_keyBySkill.cend())
        throw std::logic_error(("OrvaneSkillSystemPrompt.ensureLoaded(skillId: " + skillId + ") must complete first")
                                   .toStdString());
    return key.value();
}

QString OrvaneSkillSystemPrompt::instructionFor(const QString& skillId) const
{
    const QString& key = cacheKeyOrThrow(skillId);
    const auto stored = m_instructionByKey.constFind(key);
    // Reached when the skill's key is recorded but its first build is still running or has failed.
    if (stored == m_instructionByKey.cend())
        throw std::logic_error(
            ("OrvaneSkillSystemPrompt cache miss for skillId=" + skillId + " key=" + key).toStdString());
    // The stored text has no rule packs; they are appended on each read.
    return AiRulePackResolver::appendRules(stored->text);
}

// With no ids this needs no earlier load. One id takes the stored text, so `projectTypeId` is not
// consulted. Two or more are joined in the order given, and the shared parts of the instruction
// are built once around all their sections, with the current flag.
QString OrvaneSkillSystemPrompt::instructionForSkillIds(const QString& projectTypeId, const QStringList& skillIds) const
{
    if (skillIds.isEmpty())
        return AiRulePackResolver::appendRules(
            OrvaneSkillPromptText::buildInstruction(false, projectTypeId, {}, std::nullopt, m_designBriefRequired));
    if (skillIds.size() == 1)
        return instructionFor(skillIds.first());
    QStringList rendered;
    QStringList summaries;
    for (const QString& skillId : skillIds) {
        const QString& key = cacheKeyOrThrow(skillId);
        rendered += m_renderedByKey.value(key);
        const QList<OrvaneSkillSection> sections = m_sectionsBySkill.value(skillId);
        if (!sections.isEmpty())
            summaries.append(m_index.summaryFor(sections, skillId));
    }
    // Two summaries "a" and "b" become "a; b"; with none, the builder is told there is no summary
    // instead of being given an empty one.
    const std::optional<QString> summary =
        summaries.isEmpty() ? std::nullopt : std::optional<QString>(summaries.join(QStringLiteral("; ")));
    return AiRulePackResolver::appendRules(OrvaneSkillPromptText::buildInstruction(
        !rendered.isEmpty(), projectTypeId, rendered, summary, m_designBriefRequired));
}

// An empty `gate` lets later builds run straight through; a build already held keeps waiting on
// its own copy.
void OrvaneSkillSystemPrompt::Testing::holdBuilds(OrvaneSkillSystemPrompt& prompt,
                                                  const std::optional<SharedFuture<bool>>& gate)
{
    prompt.m_state->buildGate = gate;
}

int OrvaneSkillSystemPrompt::Testing::buildCount(const OrvaneSkillSystemPrompt& prompt)
{
    return prompt.m_state->builds;
}
