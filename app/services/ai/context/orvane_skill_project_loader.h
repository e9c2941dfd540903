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
// Static state; UI thread only.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class OrvaneSkillProjectLoader {
public:
    static constexpr std::chrono::seconds editorOpenLimit{20};
    static constexpr std::chrono::seconds otherProjectWait{3};
    static constexpr std::chrono::milliseconds retryPause{500};
    static constexpr int attempts = 2;

    // Throws OrvaneSkillLoadException when the assets cannot be loaded.
    static QCoro::Task<void> preloadForOpenProject(bool skillsEnabled, QString projectId, QString projectTypeId);
    // Never throws: true when this project's skills are loaded within 20 s.
    static QCoro::Task<bool> waitForEditorOpen(QString projectId, QString projectTypeId);
    static bool isLoaded();
    static void clearForClosedProject();

    static QStringList skillIdsForProjectType(const QString& projectTypeId);
    static QStringList assetPathsFor(const QString& projectTypeId, const QStringList& skillIds);
    static std::optional<QString> loadedProjectId();
    static QStringList loadedSkillIds();
    // Preloads started so far (each request that did work).
    static int preloadsStarted();

    OrvaneSkillProjectLoader() = delete;
};
