#pragma once
// The content pipeline of the development editor area: which text the code
// editor shows for the selected path, a small cache of resolved texts, and the
// turn of each edit into either a return to the clean state or a debounced
// save through the IDE session. The editor area owns one and calls it while
// building and from the editor's change action. UI thread only.
//
// Invariants: an edit never creates a file, and a text still being read (a
// large file reads off the UI thread, showing an empty placeholder meanwhile)
// is never edited or saved over the file.

#include "kernels/text_store/text_snapshot.h"
#include "model/project/file_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ControllerIdeSession;

// The project the editor area edits: whether the signed-in user may change
// it. The session writes the files.
class DevelopmentEditorProject {
public:
    virtual ~DevelopmentEditorProject() = default;
    virtual bool canEditCurrentProject() = 0;
};

// The assistant's in-memory copy of the project's files.
class DevelopmentEditorAssistantFiles {
public:
    virtual ~DevelopmentEditorAssistantFiles() = default;
    virtual bool hasSessionContentForPath(const QString& path) = 0;
    virtual QString contentForPath(const QString& path) = 0;
};

struct ResolvedFileContent {
    TextSnapshot content;
    size_t revisionKey = 0;
    int seedRevision = 0;
    bool loadingFiles = false;
};

class DevelopmentEditorWidgetState : public QObject {
    Q_OBJECT
public:
    static constexpr int resolvedContentCacheLimit = 24;
    // Files above this size are read on a worker; the editor shows an empty,
    // read-only placeholder until the text arrives (contentLoaded).
    static constexpr qint64 asyncReadThresholdBytes = 256 * 1024;

    struct Neighbours {
        std::shared_ptr<DevelopmentEditorProject> project;
        // None while the assistant keeps no copies of the files.
        std::shared_ptr<DevelopmentEditorAssistantFiles> assistantFiles;
    };

    DevelopmentEditorWidgetState(ControllerIdeSession& session, Neighbours neighbours);
    ~DevelopmentEditorWidgetState() override;

    // The cache key of the session's disk and content-write revisions.
    static size_t revisionKey(int diskRevision, int contentWriteRevision);
    size_t currentRevisionKey() const;

    // The text the editor shows for the path: an unsaved edit as the snapshot
    // the editor handed over, else the file's text.
    TextSnapshot resolveEditorContent(size_t revisionKey, const QList<FileModel>& files, bool loadingFiles,
                                      const std::optional<QString>& path);
    TextSnapshot loadContentForPath(const QList<FileModel>& files, bool loadingFiles, const QString& path);
    std::optional<ResolvedFileContent> resolvedContentCacheEntryFor(size_t revisionKey, int seedRevision,
                                                                    bool loadingFiles, const QString& path);
    // An empty text is kept only for a file that is empty on disk: one the
    // session just wrote (`written`) is, any other is read to see.
    void rememberResolvedContent(const TextSnapshot& text, size_t revisionKey, int seedRevision, bool loadingFiles,
                                 const QString& path, bool written = false);
    void invalidateResolvedContentCache(const std::optional<QString>& path = std::nullopt);
    // The editor's change action: the new full text of the control's path.
    void onCodeChanged(const TextSnapshot& newText, const QString& path);
    // Called by each build with the selected project's id ("" for none): a new
    // project starts with an empty cache.
    void noteProjectForBuild(const QString& projectId);
    // The path's text is still being read off the UI thread.
    bool isLoadingContent(const QString& path) const;

Q_SIGNALS:
    // A large file's text has arrived: the editor area rebuilds.
    void contentLoaded(const QString& path);

private:
    std::optional<TextSnapshot> readDiskText(const QString& path, bool* pending);
    QCoro::Task<void> readLargeFile(QString root, QString path, size_t revisionKey, int seedRevision,
                                    bool loadingFiles);

    ControllerIdeSession& m_session;
    Neighbours m_neighbours;
    QList<std::pair<QString, ResolvedFileContent>> m_resolvedContentCache; // least recently used first
    std::optional<QString> m_cacheProjectId;
    int m_lastContentWriteRevision = 0;
    QStringList m_loadingPaths;
    // Texts the editor's saves wrote since the last content write was seen:
    // they are what the files hold now, so the rebuild after a save shows the
    // snapshot the editor handed over instead of reading the file again.
    QList<std::pair<QString, TextSnapshot>> m_writtenTexts;
};
