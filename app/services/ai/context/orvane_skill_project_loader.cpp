/*
 * Runs the loading of a project's skills as coroutines over one shared state. A request works out
 * skill ids and asset paths, returns if that same set is already in memory, joins a running load
 * of the same project, or waits briefly for another project's load and then starts its own under a
 * new generation number. preload does the work with retries; capture turns its exception into a
 * value that several waiters can share, and finish throws it again for each of them.
 * waitForEditorOpen puts a time limit around this and reduces the result to true or false.
 */
#include "services/ai/context/orvane_skill_project_loader.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/ai_skill_catalog.h"
#include "services/ai/context/orvane_skill_content_loader.h"
#include "services/ai/context/orvane_skill_section_index.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QSet>

namespace {

// Writes without the quotes and escapes that QDebug puts around a QString, so the line reads as
// composed.
void warnProjectLoad(const QString& line)
{
    qCWarning(lcSkills).noquote() << line;
}

void trace(const QString& line)
{
    qCDebug(lcSkills).noquote() << line;
}

} // namespace

// The outcome of a preload: no error for success, else what it threw.
struct OrvaneSkillPreloadOutcome {
    std::exception_ptr error;
};

// Held through a shared_ptr so that the bookkeeping coroutine of a running preload can still reset
// the in-flight fields after the loader itself is gone. The loaded fields describe the last
// finished load, the in-flight fields the running one.
struct OrvaneSkillProjectLoader::State {
    QStringList loadedSkillIds;
    QStringList loadedAssetPaths;
    std::optional<QString> loadedProjectId;
    std::optional<QString> loadedProjectTypeId;
    std::optional<SharedFuture<OrvaneSkillPreloadOutcome>> inFlight;
    std::optional<QString> inFlightProjectId;
    // Number of the newest preload; the first one gets 1.
    quint64 generation = 0;
    // Counts requests that reached a load of their own; one that returns early or joins a running
    // load adds nothing.
    int started = 0;
};

OrvaneSkillProjectLoader::OrvaneSkillProjectLoader(OrvaneSkillContentLoader& loader, OrvaneSkillSectionIndex& index)
    : m_loader(loader), m_index(index), m_state(std::make_shared<State>())
{
}

OrvaneSkillProjectLoader::~OrvaneSkillProjectLoader() = default;

// Example: project A loads as generation 1, then B starts and raises the number to 2. When A's
// coroutine resumes it asks about 1, gets false and leaves before it touches B's data.
bool OrvaneSkillProjectLoader::isCurrent(quint64 generation) const
{
    return m_state->generation == generation;
}

// Compares the record and also asks the loader and the index, because their contents may have been
// dropped since. The skill ids must match in order too. An unset project id equals no string, so
// nothing counts as loaded before the first record.
bool OrvaneSkillProjectLoader::isAlreadyLoaded(const QString& projectId, const QString& projectTypeId,
                                               const QStringList& skillIds, const QStringList& assetPaths) const
{
    const State& s = *m_state;
    return s.loadedProjectId == projectId && s.loadedProjectTypeId == projectTypeId && s.loadedSkillIds == skillIds &&
           m_loader.hasAllAssets(assetPaths) && !m_index.isEmpty();
}

void OrvaneSkillProjectLoader::recordLoaded(const QString& projectId, const QString& projectTypeId,
                                            const QStringList& skillIds, const QStringList& assetPaths)
{
    State& s = *m_state;
    s.loadedProjectId = projectId;
    s.loadedProjectTypeId = projectTypeId;
    s.loadedSkillIds = skillIds;
    s.loadedAssetPaths = assetPaths;
}

// Takes its arguments by value because the coroutine outlives the calling expression; references
// could dangle after the first suspension. The generation is tested again after each co_await, as
// another preload may have started meanwhile.
QCoro::Task<void> OrvaneSkillProjectLoader::preload(quint64 generation, QString projectId, QString projectTypeId,
                                                    QStringList skillIds, QStringList assetPaths)
{
    OrvaneSkillContentLoader& loader = m_loader;
    OrvaneSkillSectionIndex& index = m_index;
    if (!isCurrent(generation))
        co_return;
    loader.bindSession(projectId);
    // With nothing to load, the index is emptied so that sections of an earlier project do not
    // linger, and the project is recorded with empty lists.
    if (skillIds.isEmpty() || assetPaths.isEmpty()) {
        index.clearSync();
        recordLoaded(projectId, projectTypeId, {}, {});
        co_return;
    }
    // Keeps the last failure outside the handler, since C++ forbids co_await inside a catch block
    // and the retry has to pause. Exceptions of other types are not retried.
    std::optional<OrvaneSkillLoadException> failure;
    for (int attempt = 1; attempt <= OrvaneSkillProjectLoader::attempts; ++attempt) {
        try {
            QCoro::Task<void> preloading = loader.preloadAssets(assetPaths, projectId);
            co_await preloading;
            if (!isCurrent(generation))
                co_return;
            // Checks each path itself, so a load that returns without an error but leaves a gap
            // still counts as a failed attempt.
            QStringList missing;
            for (const QString& path : assetPaths)
                if (!loader.containsAsset(path))
                    missing.append(path);
            if (!missing.isEmpty())
                throw OrvaneSkillLoadException(attempt, missing);
            QCoro::Task<void> rebuilding = index.rebuildForSkills(projectTypeId, skillIds);
            co_await rebuilding;
            if (!isCurrent(generation))
                co_return;
            if (index.isEmpty())
                throw OrvaneSkillLoadException(attempt, assetPaths,
                                               QStringLiteral("Skill section index is empty after preload."));
            recordLoaded(projectId, projectTypeId, skillIds, assetPaths);
            trace(QStringLiteral("OrvaneSkillProjectLoader: loaded %1 skill assets into RAM for project %2 (%3)")
                      .arg(loader.ramCount())
                      .arg(projectId, skillIds.join(QStringLiteral(", "))));
            co_return;
        } catch (const OrvaneSkillLoadException& error) {
            failure = error;
        }
        // An overtaken preload must leave before the clearing below, or it would wipe what the
        // newer one has loaded.
        if (!isCurrent(generation))
            co_return;
        loader.clearSession();
        index.clearSync();
        // Pauses only between attempts: with two attempts there is one pause of 500 ms, and none
        // after the last.
        if (attempt < OrvaneSkillProjectLoader::attempts) {
            QCoro::Task<void> pausing = AppClock::instance().delay(OrvaneSkillProjectLoader::retryPause);
            co_await pausing;
            if (!isCurrent(generation))
                co_return;
        }
    }
    // Reached only when each attempt ended in the handler above, so failure holds a value here.
    clearForClosedProject();
    throw *failure;
}

namespace {

// Stores the exception as a value, so the shared future completes normally and each waiter can
// decide what to do with the error.
QCoro::Task<OrvaneSkillPreloadOutcome> capture(QCoro::Task<void> work)
{
    try {
        co_await work;
        co_return OrvaneSkillPreloadOutcome{};
    } catch (...) {
        co_return OrvaneSkillPreloadOutcome{std::current_exception()};
    }
}

QCoro::Task<void> finish(SharedFuture<OrvaneSkillPreloadOutcome> future)
{
    auto waiting = future.wait();
    const std::optional<OrvaneSkillPreloadOutcome> outcome = co_await waiting;
    if (outcome && outcome->error)
        std::rethrow_exception(outcome->error);
}

} // namespace

// Puts the primary skill before the add-ons; assetPathsFor keeps this order.
QStringList OrvaneSkillProjectLoader::skillIdsForProjectType(const QString& projectTypeId)
{
    QStringList ids;
    const QString primary = AiSkillCatalog::primarySkillIdForProject(projectTypeId);
    if (!primary.isEmpty())
        ids.append(primary);
    ids.append(AiSkillCatalog::defaultAddonSkillIdsForProject(projectTypeId));
    return ids;
}

// Keeps the first occurrence of a path: skills with [x, y] and [x, z] give [x, y, z].
QStringList OrvaneSkillProjectLoader::assetPathsFor(const QString& projectTypeId, const QStringList& skillIds)
{
    QStringList paths;
    QSet<QString> seen;
    for (const QString& skillId : skillIds)
        for (const OrvaneSkillTierAssetEntry& entry : OrvaneSkillPackSeeder::shippedAssetsFor(projectTypeId, skillId))
            if (!seen.contains(entry.assetPath)) {
                seen.insert(entry.assetPath);
                paths.append(entry.assetPath);
            }
    return paths;
}

// A blank project id returns without touching the state. With skills disabled the lists stay
// empty, and preload then clears the index instead of loading.
QCoro::Task<void> OrvaneSkillProjectLoader::preloadForOpenProject(bool skillsEnabled, QString projectId,
                                                                  QString projectTypeId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        co_return;
    const QStringList skillIds = skillsEnabled ? skillIdsForProjectType(projectTypeId) : QStringList();
    const QStringList assetPaths = assetPathsFor(projectTypeId, skillIds);
    if (isAlreadyLoaded(id, projectTypeId, skillIds, assetPaths))
        co_return;
    State& s = *m_state;
    // A second request for the project being loaded waits for the same outcome and throws the same
    // error as the first.
    if (s.inFlight && s.inFlightProjectId == id) {
        QCoro::Task<void> joining = finish(*s.inFlight);
        co_await joining;
        co_return;
    }
    if (s.inFlight) {
        // Another project's preload: give it a moment, then go ahead of it.
        const SharedFuture<OrvaneSkillPreloadOutcome> other = *s.inFlight;
        auto waiting = other.wait(otherProjectWait);
        co_await waiting;
    }
    // Raising the number makes a still running older preload stale, so it stops at its next check.
    const quint64 generation = ++s.generation;
    ++s.started;
    s.inFlightProjectId = id;
    const SharedFuture<OrvaneSkillPreloadOutcome> running =
        startShared(capture(preload(generation, id, projectTypeId, skillIds, assetPaths)));
    // A preload that ended at once has settled already: it is in flight no more.
    if (!running.isSettled())
        s.inFlight = running;
    else if (isCurrent(generation))
        s.inFlightProjectId.reset();
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine frame; captures would die with the temporary lambda. The generation test keeps a
    // late finisher from erasing the entry of a newer preload.
    GuardedScope::start([](std::shared_ptr<State> state, SharedFuture<OrvaneSkillPreloadOutcome> future,
                           quint64 generation) -> QCoro::Task<void> {
        auto waiting = future.wait();
        co_await waiting;
        if (state->generation == generation) {
            state->inFlight.reset();
            state->inFlightProjectId.reset();
        }
    }(m_state, running, generation));
    QCoro::Task<void> finishing = finish(running);
    co_await finishing;
}

QCoro::Task<bool> OrvaneSkillProjectLoader::waitForEditorOpen(QString projectId, QString projectTypeId)
{
    const SharedFuture<OrvaneSkillPreloadOutcome> preloading =
        startShared(capture(preloadForOpenProject(true, projectId, projectTypeId)));
    // The limit ends the waiting, not the load.
    auto waiting = preloading.wait(editorOpenLimit);
    const std::optional<OrvaneSkillPreloadOutcome> outcome = co_await waiting;
    if (!outcome) {
        warnProjectLoad(QStringLiteral("OrvaneSkillProjectLoader: editor open timed out for ") + projectId +
              QStringLiteral(" — continuing; skills keep loading in the background"));
        co_return false;
    }
    if (outcome->error) {
        try {
            std::rethrow_exception(outcome->error);
        } catch (const std::exception& error) {
            warnProjectLoad(QStringLiteral("OrvaneSkillProjectLoader: editor open failed — ") + ErrorText::of(error));
        } catch (...) {
            warnProjectLoad(QStringLiteral("OrvaneSkillProjectLoader: editor open failed — unknown error"));
        }
        co_return false;
    }
    // An overtaken preload ends without an error, so success is confirmed against the record. The
    // id is trimmed because the record holds the trimmed one.
    co_return isLoaded() && m_state->loadedProjectId == projectId.trimmed();
}

// Asks the live index and loader besides the record, so a project recorded without skills does not
// count as loaded while the index is empty.
bool OrvaneSkillProjectLoader::isLoaded() const
{
    const State& s = *m_state;
    return s.loadedProjectId.has_value() && !m_index.isEmpty() && m_loader.hasAllAssets(s.loadedAssetPaths);
}

void OrvaneSkillProjectLoader::clearForClosedProject()
{
    State& s = *m_state;
    s.loadedProjectId.reset();
    s.loadedProjectTypeId.reset();
    s.loadedSkillIds.clear();
    s.loadedAssetPaths.clear();
    m_loader.clearSession();
    m_index.clearSync();
}

std::optional<QString> OrvaneSkillProjectLoader::loadedProjectId() const
{
    return m_state->loadedProjectId;
}

QStringList OrvaneSkillProjectLoader::loadedSkillIds() const
{
    return m_state->loadedSkillIds;
}

int OrvaneSkillProjectLoader::preloadsStarted() const
{
    return m_state->started;
}
