#pragma once
// The editor toolbar's save chip for the open project: whether its work is
// saved as a version and shared ("Saved", "Save", "Fetch", "Saving…",
// "Fetching…", "Save failed"), opening the Save dialog on a click (never for a
// view-only member). While shown it keeps the project's git controller told:
// unsaved editor edits are noted, and every write of the editor session into
// the project folder asks for a status refresh unless git itself is writing.
// Nothing shows while nobody is signed in.

#include "model/project/project_model.h"
#include "services/project/project_cloud_sync_presentation.h"

#include <QWidget>

#include <memory>

class EditorControllers;
class OrvaneToolbarSegmentButton;
class QHBoxLayout;

class CloudSyncToolbarWidget : public QWidget {
    Q_OBJECT
public:
    // The controllers come from the screen: the session, source control, the open project and the account.
    CloudSyncToolbarWidget(std::shared_ptr<EditorControllers> controllers, ProjectModel project, bool compact,
                           QWidget* parent = nullptr);
    ~CloudSyncToolbarWidget() override;

    void setProject(const ProjectModel& project);
    // The state the chip shows now, read from the controllers.
    CloudSyncChipState chipState() const;
    const CloudSyncChipLook& look() const { return m_look; }
    // What a click does (nothing when view-only).
    void click();

private:
    void refresh();
    void rebuildButton();

    std::shared_ptr<EditorControllers> m_controllers;
    ProjectModel m_project;
    bool m_compact = false;
    CloudSyncChipLook m_look;
    bool m_hasButton = false;
    bool m_lastUnsaved = false;
    int m_lastLocalWrites = 0;
    QHBoxLayout* m_layout = nullptr;
    OrvaneToolbarSegmentButton* m_button = nullptr;
    class CloudSyncChipContent* m_content = nullptr;
};
