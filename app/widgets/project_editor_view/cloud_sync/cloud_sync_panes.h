#pragma once
// The panes of the Save dialog:
// - CloudSyncPanelBox: a titled box around one column;
// - CloudSyncFileDiffPane: one file's diff, notice or media preview;
// - CloudSyncChangedFilesPane and CloudSyncVersionHistoryListPane: the
//   keyboard-driven lists of changed files and of saved versions (arrow keys
//   move the selection; right and left move between the two lists);
// - CloudSyncChangesPane: the pending changes (git's changes joined with
//   unsaved editor files) with the selected file's diff and per-file discard;
// - CloudSyncHistoryPane: the saved versions with the files and diffs of the
//   selected one, and undo of the newest save.
// The lists hold no selection of their own: their host hands it in.

#include "infra/async/lifetime_guard.h"
#include "model/sync/cloud_push_models.h"
#include "infra/async/generation.h"
#include "services/project/project_cloud_sync_presentation.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class CodeDiffViewWidget;
class EditorControllers;

// Shows `message` in the snack bar of `context`'s window; an empty one shows nothing.
void cloudSyncShowSnack(const QWidget* context, const QString& message);
// A file row in `row`: the selected ground when `selected`, the badge with
// `glyph` in `badgeColor`, the file's name and, under it, its folder, up to
// `right`.
void cloudSyncPaintFileRow(QPainter& painter, const QRect& row, bool selected, const QString& path,
                           PaletteColor badgeColor, const QString& glyph, double right);
// The same for a changed file, with the badge of its kind.
void cloudSyncPaintFileRow(QPainter& painter, const QRect& row, bool selected, const QString& path,
                           CloudPushFileChangeKind kind, double right);

// What one saved version's row shows at `width`: its age, then the Current
// badge where it fits whole, and under them the note, count and author; each
// line is cut with an ellipsis to the room it has, never mid-letter. When a
// line is cut (or the badge left out) the tooltip holds the whole entry;
// otherwise it is empty.
struct CloudSyncVersionRowText {
    QString age;
    QRectF ageBox;
    std::optional<QRectF> badge;
    QString detail;
    QRectF detailBox;
    QString toolTip;
};
CloudSyncVersionRowText cloudSyncVersionRowText(const CloudPushHistorySummary& entry, bool current, bool showUndo,
                                                const std::optional<QString>& currentUserId, double width,
                                                const QDateTime& now);
// The fonts of its lines: the age, the badge and the detail line.
QFont cloudSyncVersionRowFont(int line);

class CloudSyncPanelBox : public QWidget {
    Q_OBJECT
public:
    CloudSyncPanelBox(QWidget* child, QWidget* parent = nullptr);
    void setTitles(const QString& title, const std::optional<QString>& subtitle = std::nullopt);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};

class CloudSyncFileDiffPane : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncFileDiffPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    void setInputs(bool loading, const std::optional<CloudPushFileDiffResult>& diff, const std::optional<QString>& path,
                   const std::optional<QString>& projectRoot);
    // Shows only `text`, centred.
    void showMessage(const QString& text);
    // Shows the diff (or its notice) whatever kind of file it is.
    void showDiff(const CloudPushFileDiffResult& diff);
    // The centred text shown, empty when a diff or preview shows.
    QString message() const;
    const CodeDiffViewWidget* diffView() const;

private:
    std::shared_ptr<EditorControllers> m_controllers;
    QLabel* m_message = nullptr;
    QScrollArea* m_scroll = nullptr;
    CodeDiffViewWidget* m_view = nullptr;
    QWidget* m_media = nullptr;
    QString m_mediaKey;
    QStackedLayout* m_stack = nullptr;
};

// A vertical list of painted rows with arrow-key steps.
class CloudSyncRowList : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncRowList(QWidget* parent = nullptr);
    void setRows(const QList<QWidget*>& rows);
    QVBoxLayout* rowLayout() const { return m_rows; }

protected:
    // The arrow keys: Up and Down step the selection; Right and Left answer
    // whether they moved somewhere (else the key goes on to the parent).
    virtual void stepSelection(int) {}
    virtual bool moveRight() { return false; }
    virtual bool moveLeft() { return false; }

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* m_rows = nullptr;
};

class CloudSyncChangedFilesPane : public CloudSyncRowList {
    Q_OBJECT
public:
    explicit CloudSyncChangedFilesPane(QWidget* parent = nullptr);
    void setInputs(bool loading, const QList<CloudPushFileChangeView>& files, const std::optional<QString>& selectedPath,
                   bool canDiscard, const std::optional<QString>& discardingPath);
    const QList<CloudPushFileChangeView>& files() const { return m_files; }

Q_SIGNALS:
    void selectRequested(const CloudPushFileChangeView& change);
    void discardRequested(const CloudPushFileChangeView& change);
    // Left from the list, for an owner that holds a list beside it.
    void movedLeft();

protected:
    void stepSelection(int step) override;
    bool moveLeft() override;

private:
    QList<CloudPushFileChangeView> m_files;
    std::optional<QString> m_selected;
};

class CloudSyncVersionHistoryListPane : public CloudSyncRowList {
    Q_OBJECT
public:
    explicit CloudSyncVersionHistoryListPane(QWidget* parent = nullptr);
    void setInputs(const QList<CloudPushHistorySummary>& entries, const std::optional<QString>& currentId,
                   const std::optional<QString>& selectedId, const std::optional<QString>& undoingId,
                   bool canUndoCurrent, const std::optional<QString>& currentUserId);
Q_SIGNALS:
    void selectRequested(const CloudPushHistorySummary& entry);
    void undoRequested(const CloudPushHistorySummary& entry);
    void enterChangedFilesRequested();

protected:
    void stepSelection(int step) override;
    bool moveRight() override;

private:
    QList<CloudPushHistorySummary> m_entries;
    std::optional<QString> m_selected;
};

class CloudSyncChangesPane : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncChangesPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    ~CloudSyncChangesPane() override;
    void setCanDiscard(bool canDiscard);
    void setRevision(int revision);
    void refresh();
    const QList<CloudPushFileChangeView>& changes() const { return m_changes; }
    const std::optional<QString>& selectedPath() const { return m_selectedPath; }
    void selectFile(const CloudPushFileChangeView& change);

private:
    std::shared_ptr<EditorControllers> m_controllers;
    void ensureSelection();
    QCoro::Task<void> loadDiff(CloudPushFileChangeView change);
    QCoro::Task<void> discardFile(CloudPushFileChangeView change);

    LifetimeGuard m_lifetime;
    bool m_canDiscard = false;
    QList<CloudPushFileChangeView> m_changes;
    std::optional<QString> m_selectedPath;
    std::optional<CloudPushFileDiffResult> m_diff;
    bool m_loadingDiff = false;
    std::optional<QString> m_discardingPath;
    CloudSyncDiffRequests m_requests;
    CloudSyncPanelBox* m_emptyBox = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_columns = nullptr;
    CloudSyncPanelBox* m_filesBox = nullptr;
    CloudSyncChangedFilesPane* m_files = nullptr;
    CloudSyncPanelBox* m_diffBox = nullptr;
    CloudSyncFileDiffPane* m_diffPane = nullptr;
};

// The History tab. The Save dialog makes a new one each time the tab is
// chosen; its first frame selects the newest version, and the selection then
// follows the version log (it stays while its version is listed and moves to
// the newest otherwise). While an undo runs, started here or elsewhere, the
// pane takes no pointer input.
class CloudSyncHistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncHistoryPane(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    ~CloudSyncHistoryPane() override;
    void setCanUndo(bool canUndo);
    void setRevision(int revision);
    void refresh();

    const std::optional<QString>& selectedId() const { return m_selectedId; }
    const std::optional<QString>& selectedPath() const { return m_selectedPath; }
    const QList<CloudPushFileChangeView>& files() const { return m_files; }
    // Undo is running: the pane takes no pointer input.
    bool undoRunning() const;
    // Undo of the newest save may be offered.
    bool undoOffered() const;
    const CloudSyncFileDiffPane* diffPane() const { return m_diffPane; }

    // The actions of the lists (their signals lead here).
    QCoro::Task<void> selectPush(CloudPushHistorySummary entry);
    QCoro::Task<void> undoPush(CloudPushHistorySummary entry);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
    QList<CloudPushHistorySummary> summaries() const;
    QCoro::Task<void> selectFile(CloudPushFileChangeView change);
    QCoro::Task<void> loadDiff(CloudPushFileChangeView change);
    void observeLog();
    void focusVersionHistoryColumn();
    void enterChangedFilesColumnFromHistory();

    LifetimeGuard m_lifetime;
    bool m_canUndo = false;
    bool m_shownOnce = false;
    QString m_logSignature;
    std::optional<QString> m_selectedId;
    std::optional<QString> m_undoingId;
    QList<CloudPushFileChangeView> m_files;
    std::optional<QString> m_selectedPath;
    std::optional<CloudPushFileDiffResult> m_diff;
    bool m_loadingFiles = false;
    bool m_loadingDiff = false;
    Generation m_pushRequest;
    Generation m_diffRequest;
    QStackedLayout* m_stack = nullptr;
    CloudSyncPanelBox* m_emptyBox = nullptr;
    QWidget* m_emptySpinner = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_columns = nullptr;
    CloudSyncPanelBox* m_versionsBox = nullptr;
    CloudSyncVersionHistoryListPane* m_versions = nullptr;
    CloudSyncPanelBox* m_filesBox = nullptr;
    CloudSyncChangedFilesPane* m_filesPane = nullptr;
    CloudSyncPanelBox* m_diffBox = nullptr;
    CloudSyncFileDiffPane* m_diffPane = nullptr;
};
