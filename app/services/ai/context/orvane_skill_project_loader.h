#pragma once
// Makes the skill packs of the project being opened available before the first
// agent turn: works out the project's skills, loads their assets into RAM and
// builds the section index, and remembers what it loaded so that opening the
// same project again costs nothing.
//
// A preload that an newer one has overtaken changes nothing any more: every
// step that empties or fills the shared RAM, the index or the loaded record
// first checks that its generation is still the newest.
//
// It fills `loader` and `index`, which must outlive it. The program holds one
// (the skills' runtime, OrvaneSkillRuntime); a test makes its own.
//
// UI thread only.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class OrvaneSkillContentLoader;
class OrvaneSkillSectionIndex;

class OrvaneSkillProjectLoader {
public:
    static constexpr std::chrono::seconds editorOpenLimit{20};
    static constexpr std::chrono::seconds otherProjectWait{3};
    static constexpr std::chrono::milliseconds retryPause{500};
    static constexpr int attempts = 2;

    OrvaneSkillProjectLoader(OrvaneSkillContentLoader& loader, OrvaneSkillSectionIndex& index);
    ~OrvaneSkillProjectLoader();
    OrvaneSkillProjectLoader(const OrvaneSkillProjectLoader&) = delete;
    OrvaneSkillProjectLoader& operator=(const OrvaneSkillProjectLoader&) = delete;

    // Throws OrvaneSkillLoadException when the assets cannot be loaded.
    QCoro::Task<void> preloadForOpenProject(bool skillsEnabled, QString projectId, QString projectTypeId);
    // Never throws: true when this project's skills are loaded within 20 s.
    QCoro::Task<bool> waitForEditorOpen(QString projectId, QString projectTypeId);
    bool isLoaded() const;
    void clearForClosedProject();

    static QStringList skillIdsForProjectType(const QString& projectTypeId);
    static QStringList assetPathsFor(const QString& projectTypeId, const QStringList& skillIds);
    std::optional<QString> loadedProjectId() const;
    QStringList loadedSkillIds() const;
    // Preloads started so far (each request that did work).
    int preloadsStarted() const;

private:
    struct State;

    QCoro::Task<void> preload(quint64 generation, QString projectId, QString projectTypeId, QStringList skillIds,
                              QStringList assetPaths);
    bool isCurrent(quint64 generation) const;
    bool isAlreadyLoaded(const QString& projectId, const QString& projectTypeId, const QStringList& skillIds,
                         const QStringList& assetPaths) const;
    void recordLoaded(const QString& projectId, const QString& projectTypeId, const QStringList& skillIds,
                      const QStringList& assetPaths);

    OrvaneSkillContentLoader& m_loader;
    OrvaneSkillSectionIndex& m_index;
    // Shared with the bookkeeping of a preload in flight.
    std::shared_ptr<State> m_state;
};
