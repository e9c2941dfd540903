#pragma once
// The IDE settings dialog: a search field and the list of sections grouped on
// the left, the selected section on the right. Settings take effect at once;
// the dialog keeps none of its own. A project
// given to the dialog is followed live: the open project when it is the same
// one, else the dashboard's copy, else the project as passed.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ControllerIdeSettings;
class GetStorageHelper;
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
                         promptOptimization, teamAccess, integrations };
    struct SectionInfo {
        Section section;
        QString title;
        QString group;
        bool requiresProject;
        QString description;
        QString icon;
    };
    static const QList<SectionInfo>& sections();
    // Declaration order, without auto-save, without project sections when
    // there is no project, and only the sections matching the query.
    static QList<Section> visibleSections(const std::optional<ProjectModel>& project, const QString& query = {});
    // Title, group, description and the section's extra words, lower-cased.
    static QString searchCorpus(Section section, const std::optional<ProjectModel>& project);
    // Every white-space separated piece of the lower-cased query occurs in the corpus.
    static bool matchesQuery(Section section, const QString& query, const std::optional<ProjectModel>& project);
    // The explanation of the assigned coding-agent key's status.
    static QString apiKeyStatusText(bool administrator, bool keySet);

    // What the dialog reads of the application.
    class Neighbours {
    public:
        virtual ~Neighbours() = default;
        // The live copy of a project: the open one when it is the same, else
        // the dashboard's, else the project as given.
        virtual std::optional<ProjectModel> liveProject(const ProjectModel& given) = 0;
        // Makes the body of "Team & access"; `afterLeaving` closes the dialog.
        virtual QWidget* teamAccessPanel(const ProjectModel& project, std::function<void()> afterLeaving) = 0;
        // Calls `changed`, while `context` lives, whenever the project may have changed.
        virtual void watchProject(QObject* context, std::function<void()> changed) = 0;
        // Whether the signed-in user is an administrator, and the key assigned to the account.
        virtual std::pair<bool, std::optional<QString>> assignedKey() = 0;
        // Calls `changed`, while `context` lives, whenever the account changes.
        virtual void watchAccount(QObject* context, std::function<void()> changed) = 0;
        // Makes the body of "Integrations" for the project (none outside one).
        virtual QWidget* integrationsCatalog(const std::optional<ProjectModel>& project) = 0;
        // The editor settings the panels show and change.
        virtual ControllerIdeSettings& settings() = 0;
        // The program's local store, which keeps the prompt optimisation choice.
        virtual GetStorageHelper& localStore() = 0;
    };

    // The screen that opens the dialog hands it its neighbours (the
    // application's are view/dashboard_view/ide_settings_dialog_app_neighbours.h).
    IdeSettingsDialog(std::optional<ProjectModel> project, std::optional<Section> initial,
                      std::shared_ptr<Neighbours> neighbours, QWidget* parent = nullptr);

    Section selected() const { return m_selected; }
    void select(Section section);
    QListWidget* sectionList() const { return m_list; }
    QWidget* pane() const { return m_pane; }
    std::optional<ProjectModel> liveProject() const;
    // Filters the list; a selection the query hides moves to the first visible section.
    void setQuery(const QString& text);
    QList<Section> listedSections() const;

    // `section`, when given and listed, is the section the dialog opens on.
    static OrvaneModalRoute* open(QWidget* context, std::optional<ProjectModel> project, bool openTeamAccess,
                                  std::shared_ptr<Neighbours> neighbours, std::optional<Section> section = std::nullopt);

private:
    void rebuildList();
    void rebuildPane();
    void keepValidSelection();
    QWidget* makeBody();

    std::optional<ProjectModel> m_project;
    std::shared_ptr<Neighbours> m_neighbours;
    Section m_selected = Section::editorTheme;
    QString m_query;
    QListWidget* m_list = nullptr;
    QLabel* m_noMatch = nullptr;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_paneLayout = nullptr;
    QWidget* m_body = nullptr;
};

// Opens the dialog (at "Team & access" when asked and a project is given);
// completes when it closes.
QCoro::Task<void> showIdeSettingsDialog(QWidget* context, std::shared_ptr<IdeSettingsDialog::Neighbours> neighbours,
                                        std::optional<ProjectModel> project = std::nullopt, bool openTeamAccess = false);
