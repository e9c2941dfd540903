#pragma once
// The conflict screen of the Save dialog, shown while files that both
// versions changed wait for the user: the files on the left, each with the
// choice made for it; on the right, for the selected file, both versions side
// by side (what each side changed against the version both started from, in
// the code diff view) and the three choices: "Keep mine", "Take theirs" and
// "Edit merged text" (the file with both versions marked, edited by hand
// until no marker is left). The pane only gathers the choices; the dialog's
// Save hands them to the git controller once every file has one.

#include "infra/async/lifetime_guard.h"
#include "model/sync/cloud_push_models.h"
#include "services/git/git_ai_reconcile_helper.h"
#include "services/project/project_cloud_sync_presentation.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class CloudSyncFileDiffPane;
class CloudSyncPanelBox;
class CloudSyncRowList;
class EditorControllers;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class CloudSyncConflictPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString keepMineLabel = QStringLiteral("Keep mine");
    static inline const QString takeTheirsLabel = QStringLiteral("Take theirs");
    static inline const QString editLabel = QStringLiteral("Edit merged text");

    explicit CloudSyncConflictPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    ~CloudSyncConflictPane() override;

    // Reads the files left to settle from the git controller; choices of
    // files no longer listed go.
    void refresh();
    const QStringList& paths() const { return m_paths; }
    const std::optional<QString>& selectedPath() const { return m_selected; }
    void selectFile(const QString& path);
    // The choice of every file that has one; an edited text counts only
    // without conflict markers.
    QList<GitConflictChoice> choices() const;
    // Every listed file has a choice.
    bool isComplete() const;
    // What the row of `path` says about its choice.
    QString choiceLabel(const QString& path) const;

    QWidget* rowFor(const QString& path) const;
    QPushButton* keepMineButton() const { return m_keepMine; }
    QPushButton* takeTheirsButton() const { return m_takeTheirs; }
    QPushButton* editButton() const { return m_edit; }
    QPlainTextEdit* mergedEditor() const { return m_editor; }
    const CloudSyncFileDiffPane* mineView() const { return m_mine; }
    const CloudSyncFileDiffPane* theirsView() const { return m_theirs; }

Q_SIGNALS:
    void choicesChanged();

private:
    void choose(GitConflictChoiceKind kind);
    void showRows();
    void showChoice();
    QCoro::Task<void> loadSides(QString path);

    std::shared_ptr<EditorControllers> m_controllers;
    LifetimeGuard m_lifetime;
    QStringList m_paths;
    std::optional<QString> m_selected;
    QHash<QString, GitConflictChoice> m_choices;
    std::optional<GitConflictSides> m_sides;
    CloudSyncDiffRequests m_requests;
    bool m_filling = false; // the editor's text is being set, not typed

    QLabel* m_banner = nullptr;
    CloudSyncPanelBox* m_filesBox = nullptr;
    CloudSyncRowList* m_files = nullptr;
    QPushButton* m_keepMine = nullptr;
    QPushButton* m_takeTheirs = nullptr;
    QPushButton* m_edit = nullptr;
    QStackedWidget* m_views = nullptr;
    CloudSyncPanelBox* m_mineBox = nullptr;
    CloudSyncFileDiffPane* m_mine = nullptr;
    CloudSyncPanelBox* m_theirsBox = nullptr;
    CloudSyncFileDiffPane* m_theirs = nullptr;
    CloudSyncPanelBox* m_editorBox = nullptr;
    QPlainTextEdit* m_editor = nullptr;
};
