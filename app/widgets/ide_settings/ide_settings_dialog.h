#pragma once
// The IDE settings dialog: a list of sections grouped on the left, the
// selected section on the right. Of its sections only "Team & access" (for a
// project) has its body yet; the others name themselves and say so. A project
// given to the dialog is followed live: the open project when it is the same
// one, else the dashboard's copy, else the project as passed.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>

class OrvaneModalRoute;
class ProjectTeamAccessPanel;
class QLabel;
class QListWidget;
class QVBoxLayout;

class IdeSettingsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 860;
    static constexpr int maxHeight = 640;

    enum class Section { editorTheme, autoSave, sidePanels, keyboardShortcuts, installedRuntimes, personalApiKey,
                         teamAccess, integrations };
    struct SectionInfo {
        Section section;
        QString title;
        QString group;
        bool requiresProject;
        QString description;
        QString icon;
    };
    static const QList<SectionInfo>& sections();
    // Declaration order, without auto-save, without project sections when there is no project.
    static QList<Section> visibleSections(bool hasProject);

    struct Hooks {
        std::function<std::optional<ProjectModel>(const ProjectModel& given)> liveProject;
        // Makes the body of "Team & access"; `afterLeaving` closes the dialog.
        std::function<QWidget*(const ProjectModel& project, std::function<void()> afterLeaving)> teamAccessPanel;
        // Called with the live project whenever it may have changed.
        std::function<void(QObject* context, std::function<void()> changed)> watchProject;
    };
    static Hooks applicationHooks();

    IdeSettingsDialog(std::optional<ProjectModel> project, std::optional<Section> initial, Hooks hooks = applicationHooks(),
                      QWidget* parent = nullptr);

    Section selected() const { return m_selected; }
    void select(Section section);
    QListWidget* sectionList() const { return m_list; }
    QWidget* pane() const { return m_pane; }
    std::optional<ProjectModel> liveProject() const;

    static OrvaneModalRoute* open(QWidget* context, std::optional<ProjectModel> project, bool openTeamAccess,
                                  Hooks hooks = applicationHooks());

private:
    void rebuildPane();

    std::optional<ProjectModel> m_project;
    Hooks m_hooks;
    Section m_selected = Section::editorTheme;
    QListWidget* m_list = nullptr;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_paneLayout = nullptr;
    QWidget* m_body = nullptr;
};

// Opens the dialog (at "Team & access" when asked and a project is given);
// completes when it closes.
QCoro::Task<void> showIdeSettingsDialog(QWidget* context, std::optional<ProjectModel> project = std::nullopt,
                                        bool openTeamAccess = false);
