#pragma once
// The application's editor host for the code pane: one editor control whose
// document controller is re-bound to the selected file. The session's text
// goes in without being reported back; user edits come out tagged with the
// path the controller was bound to when they were made, so an edit can never
// be saved under another file's name. Each path keeps its own undo history.
// UI thread only.
//
// Reporting an edit hands over a snapshot of the whole text (no copy of it),
// and the echo check compares snapshots by what they share; a report is still
// not made per keystroke. A change
// notification costs a version compare. The first edit of a burst is reported
// at once (the file shows unsaved and its save is timed from there); the
// edits after it only tell the typing handler, which restarts the save's
// timer, and are reported when the session asks for them (before it saves,
// switches tabs or flushes), and at once before any input outside the editor
// (a click on a tab, a shortcut, a window close), a shortcut typed in the
// editor, focus leaving it, a navigation, a new file or new text from the
// pane, and a rebind. Without a typing handler every edit is reported.

#include "kernels/text_store/text_snapshot.h"
#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"
#include "model/ide/code_editor_theme_id.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class ControllerAnalyzer;
class ControllerEditorLanguage;
class ControllerIdeSession;
class EditorControllers;
class FindController;
struct IdeEditorViewport;
struct IdeLspPosition;
struct IdeSymbolUsageEntry;
class LspConfig;
class QLabel;
class QLineEdit;
class QStackedLayout;
class Scrivel;
class ScrivDiagnosticOverviewRuler;
class ScrivIdeSelectionOverlay;
struct ScrivIdeSelectionOverlaySettings;
class ScrivelController;
class ScrivelLanguageGates;
class ScrivelScrollController;
class UndoRedoController;

class OrvaneScrivEditorWidget : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const TextSnapshot& text, const QString& path)>;
    // The absolute file an editor path stands for; none when it has none.
    using AbsolutePathResolver = std::function<std::optional<QString>(const QString& editorPath)>;

    static constexpr const char* fileNotFoundText = "File not found";
    // Told of each edit not reported yet, with the path it belongs to.
    using OnTyping = std::function<void(const QString& path)>;
    // The theme's selection colour is drawn at this opacity by the overlay.
    static constexpr double selectionOpacity = 0.35;

    // The controllers come from the screen: the language services, the
    // analysis, the in-file find and the session (which the host never makes).
    explicit OrvaneScrivEditorWidget(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);
    // Starts the editor core when nothing has yet; every host calls it, and
    // views that use the control without a host do too.
    static void ensureEditorCore();
    ~OrvaneScrivEditorWidget() override;

    // The pane hands the host a new file or new text on every rebuild; the
    // same host stays across file switches.
    void update(const QString& relativePath, const TextSnapshot& content, CodeEditorThemeId themeId, OnChanged onChanged,
                bool readOnly);
    void setAbsolutePathResolver(AbsolutePathResolver resolver) { m_resolveAbsolute = std::move(resolver); }
    void setTypingHandler(OnTyping onTyping) { m_onTyping = std::move(onTyping); }

    const QString& relativePath() const { return m_path; }
    const std::optional<QString>& boundPath() const { return m_boundPath; }
    // Reports an edit not reported yet, now; nothing without one. The next
    // edit starts a new burst.
    void reportPendingEdit();
    bool hasPendingEdit() const { return m_pendingEditPath.has_value(); }
    bool isReadOnly() const { return m_readOnly || m_fileMissing; }
    bool showsFileNotFound() const { return m_fileMissing; }
    QString text() const;
    ScrivelController* controller() const { return m_controller; }
    // The bound path's history; none once the store has let it go.
    UndoRedoController* undoController() const;
    Scrivel* control() const { return m_control; }
    ScrivIdeSelectionOverlay* selectionOverlay() const { return m_overlay; }
    ScrivDiagnosticOverviewRuler* overviewRuler() const { return m_ruler; }
    // Binds run one at a time; a request during a bind asks for one more. A
    // bind puts the file's text, history and place in; the file's language
    // server attaches after it, one attach at a time too, so the file is
    // shown and edited without waiting for the server.
    bool isBinding() const { return m_binding; }
    bool isAttachingLanguageServer() const { return m_attachingLanguage; }
    int bindsStarted() const { return m_bindsStarted; }

    // The host whose editor last gained focus; IDE commands act on it.
    static OrvaneScrivEditorWidget* activeEditorHost();
    // The IDE command registry's actions: each does nothing without an
    // active host, and nothing on a host with no controller.
    enum class Command {
        toggleLineComment,
        formatDocument,
        triggerSuggest,
        showQuickFixes,
        findReferences,
        goToDefinition,
        renameSymbol
    };
    static bool runOnActiveEditor(Command command);

    void toggleLineComment();
    // Runs the formatting request; a failure reaches the returned task.
    QCoro::Task<void> formatDocumentNow();
    void formatDocument();
    void triggerSuggest();
    void showQuickFixes();
    void findReferences();
    void goToDefinition();

    // --- Renaming the symbol at the caret (orvane_scriv_editor_widget_rename.cpp) ---
    static constexpr const char* renameUnavailableText = "Rename is not available for this file";
    static constexpr const char* nothingToRenameText = "Nothing to rename at the caret";
    // Asks the file's language server where the symbol at the caret is and
    // opens the name field over it; without a server that renames, a notice
    // says so. Enter in the field renames across the project, Escape leaves
    // everything as it was.
    void renameSymbol();
    // The name field of a rename waiting for its name; null otherwise.
    QLineEdit* renameField() const { return m_renameField; }

    // --- The file's language server ---
    // The absolute path of the bound file with symbolic links resolved: the
    // path its language server knows it by.
    const std::optional<QString>& canonicalPath() const { return m_canonicalPath; }
    bool holdsLspAttachment() const { return m_scrivEditorLspAttached; }
    bool editorWorkspaceHighlightingReady() const;
    bool navigationLspReady() const;
    // True once the analyzer and the server's progress stayed idle for
    // `stableMs`; false after 30 s without that, or once the host is gone.
    QCoro::Task<bool> waitForAnalyzerIdleStable(int stableMs = primeStableMs);
    static constexpr int primeStableMs = 500;
    static constexpr int primeSecondStableMs = 350;
    static constexpr int idleWaitCapMs = 30000;
    static constexpr int idlePollMs = 50;
    int primingsCompleted() const { return m_primingsCompleted; }

    // --- Symbol navigation ---
    // How long a navigation waits for the server to become ready, priming
    // on the way.
    static constexpr int navigationReadyWaitMs = 1500;
    static constexpr int navigationReadyPollMs = 40;
    // Navigations started and finished (every one finishes, stale or not).
    int navigationsStarted() const { return int(m_navigation.current()); }
    int navigationsFinished() const { return m_navigationsFinished; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bindEditor();
    QCoro::Task<void> runBind();
    void attachBoundFileLanguageServer();
    QCoro::Task<void> runLanguageAttach();
    void bindNow(const QString& path);
    void bindUndoControllerForPath(const QString& path);
    void setControllerTextFromSession(const TextSnapshot& text, bool preserveCurrentViewport);
    void onTextChanged();
    // Whether an event makes a pending edit due now (see the header comment).
    void handOverPendingEdit();
    bool inputNeedsReportedEdit(QObject* watched, QEvent* event) const;
    void applyParameters();
    ScrivIdeSelectionOverlaySettings overlaySettings() const;
    bool fileExists(const QString& path) const;
    std::optional<QString> absolutePathFor(const QString& path) const;
    ControllerEditorLanguage& language() const;
    ControllerAnalyzer& analyzer() const;
    ControllerIdeSession* sessionIfCreated() const;
    void onLanguageChanged();
    void onAnalyzerChanged();
    void syncDiagnosticsFromLanguageHost();
    void syncScrivEditorLspAttached(bool attached);
    void applyEditorLspGates();
    void requestSemanticHighlightingRefresh();
    void startPriming();
    QCoro::Task<void> primeEditorLspForNavigation();
    void primed(const QString& canonical);
    // Viewport and reveal.
    IdeEditorViewport currentViewport() const;
    void captureViewport(const QString& path, bool persist);
    void placeRuler();
    bool tryRestoreSavedViewport();
    void onEditorScroll();
    // At the end of a scroll gesture: capture and have the session write now.
    void persistLiveViewportNow();
    void applySavedScroll(const IdeEditorViewport& viewport);
    static void jumpScrollController(ScrivelScrollController* scroll, double target);
    bool scrollExtentReadyFor(const IdeEditorViewport& viewport) const;
    bool scrollPixelsMatch(const IdeEditorViewport& viewport) const;
    // Re-applies the saved scroll per frame while the content still grows.
    void ensureReapplySavedScroll(const IdeEditorViewport& viewport);
    void reapplyStep(IdeEditorViewport viewport, quint64 generation, int step, int stable);
    bool hasPendingRevealForThisFile() const;
    bool tryConsumePendingEditorReveal();
    // Scrolls to a zero-based line and selects it once the view is there; with
    // a one-based column the caret goes there instead.
    bool revealLineInEditor(qint64 line, std::optional<qint64> column = std::nullopt);
    bool viewportShowsRevealedLine(qint64 line) const;
    void scheduleRevealOrViewportRestore(int attempt);
    void schedulePendingEditorReveal(int attempt);
    void releaseAutoScrollHold();
    void onUserMovedViewport();
    // Symbol navigation.
    void onGoToDefinitionAtOffset(qint64 offset, QPointF globalPosition);
    void startNavigation(qint64 offset, std::optional<QPoint> anchor, bool forceUsagesPopup);
    QCoro::Task<void> navigateSymbolAtOffset(qint64 offset, std::optional<QPoint> anchor, bool forceUsagesPopup);
    QCoro::Task<void> navigateSteps(qint64 offset, std::optional<QPoint> anchor, bool forceUsagesPopup, quint64 seq);
    QCoro::Task<void> ensureLspInteractiveForNavigation();
    QCoro::Task<void> ensureNavigationLspSynced();
    QCoro::Task<void> primeEditorLspForNavigationFast();
    static IdeLspPosition lspPositionForOffset(const ScrivelController& controller, qint64 offset);
    std::optional<QString> projectRootCanonical() const;
    QPoint fallbackPopupAnchor() const;
    void openDefinitionLocation(const QVariantMap& location);
    void openLocationAt(const QString& absolutePath, int line, int character);
    void openUsageLocation(const IdeSymbolUsageEntry& entry);
    void releaseNavigationViewportSuppress();
    // Rename.
    QCoro::Task<void> startRename();
    void openRenameField(const QString& name);
    void closeRenameField();
    void commitRename();
    QCoro::Task<void> runRename(QString path, int line, int character, QString newName);
    // Applies a rename's workspace edit: this editor's file through its
    // controller (one undo step), the others on disk. Nothing changes when
    // another file has unsaved edits, cannot be read or lies outside the
    // project; the text of what went wrong, else empty.
    QCoro::Task<QString> applyRenameEdit(QVariantMap edit);
    void showEditorNotice(const QString& text);

    QStackedLayout* m_stack = nullptr;
    QLabel* m_notFound = nullptr;
    Scrivel* m_control = nullptr;
    ScrivIdeSelectionOverlay* m_overlay = nullptr; // a child of the control
    ScrivDiagnosticOverviewRuler* m_ruler = nullptr; // over the control's right edge
    ScrivelController* m_controller = nullptr; // owned, a child of this host
    std::unique_ptr<FindController> m_findController;
    UndoRedoController* m_undoControllerRaw = nullptr;
    QPointer<QObject> m_undoController; // owned by the per-path store
    ScrivelScrollController* m_verticalScroll = nullptr;
    ScrivelScrollController* m_horizontalScroll = nullptr;

    std::shared_ptr<EditorControllers> m_controllers;
    QString m_path;
    TextSnapshot m_content;
    CodeEditorThemeId m_themeId = CodeEditorThemeId::orvane;
    OnChanged m_onChanged;
    AbsolutePathResolver m_resolveAbsolute;
    bool m_readOnly = true;
    bool m_fileMissing = false;

    std::optional<QString> m_boundPath;
    std::optional<TextSnapshot> m_lastSyncedText;
    // The texts handed to the session that it has not given back yet, oldest
    // first: one of them coming back is this editor's own older edit, not an
    // outside change.
    QList<TextSnapshot> m_unconfirmedHandOvers;
    // The document version last reported or set from the session.
    qint64 m_syncedVersion = -1;
    // Whether the user has edited the bound file since its text went in.
    bool m_editedSinceBind = false;
    // The path of an edit made and not reported yet.
    std::optional<QString> m_pendingEditPath;
    // A burst's first edit was reported; the next ones wait to be asked for.
    bool m_burstOpen = false;
    // The version the typing handler was last told of.
    qint64 m_typedVersion = -1;
    OnTyping m_onTyping;
    QObject* m_inputWatch = nullptr; // a child; an application event filter while an edit waits
    bool m_binding = false;
    bool m_rebindRequested = false;
    bool m_attachingLanguage = false;
    bool m_reattachRequested = false;
    bool m_applyingExternalContent = false;
    std::optional<QString> m_canonicalPath;
    bool m_scrivEditorLspAttached = false;
    bool m_viewportRestorePending = true;
    bool m_autoScrollHeld = false;
    bool m_applyingSavedScroll = false;
    Generation m_viewportGeneration;
    std::optional<quint64> m_reapplyGeneration;
    Generation m_navigation;
    // Language values last seen, so reactions run on changes only.
    bool m_seenStatusReady = false;
    bool m_seenAnalyzed = false;
    bool m_seenReadyAndAnalyzed = false;
    bool m_seenInteractive = false;
    int m_seenDiagnosticsRevision = 0;
    bool m_seenAnalyzing = false;
    int m_primingsCompleted = 0;
    int m_navigationsFinished = 0;
    int m_bindsStarted = 0;
    QLineEdit* m_renameField = nullptr; // a child while a rename waits for its name
    struct RenameTarget {
        QString path;
        qint64 version = 0;
        int line = 0;
        int character = 0;
        QString name;
    };
    RenameTarget m_renameTarget;
    bool m_renaming = false;
    LifetimeGuard m_lifetime;
    std::unique_ptr<ScrivelLanguageGates> m_languageGates;
};
