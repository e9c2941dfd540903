#pragma once
// The code editor as a widget: ties one ScrivelController to one render box
// and adds what the box cannot do alone: keyboard focus and the key handler,
// the platform's text input (input-method composition), the two scrollbars
// with their fading thumbs and line-number indicator, and the values the
// popups watch.
//
// The host passes every parameter; updateParameters() takes a new set and, unlike a
// plain rebuild, also re-sends the path, the language and the language-server
// flag to the render box, so the control always shows the bound file's
// grammar and requests.

#include "services/lsp/lsp_completion.h"
#include "infra/async/generation.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/editor_text_style.h"
#include "services/scrivel/grammar/highlight_grammar.h"
#include "services/scrivel/popup_markdown.h"
#include "services/scrivel/shortcut_label.h"
#include "services/scrivel/styling.h"
#include "services/scrivel/text_input_value.h"
#include "services/scrivel/value_notifier.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

class AppTimer;
class CustomViewport;
class FindController;
class ScrivelAnimation;
struct PopupCardLook;
class ScrivelContextMenu;
class ScrivelController;
class ScrivelDetailPanel;
class ScrivelHoverCard;
class ScrivelLanguageDisplay;
class ScrivelPopupList;
class ScrivelScrollController;
class ScrivelSignatureCard;
class SyntaxHighlighter;
class UndoRedoController;

struct ScrivelParameters {
    ScrivelController* controller = nullptr;
    FindController* findController = nullptr;
    UndoRedoController* undoController = nullptr;
    // Must hold "root" with the base text and background colours.
    EditorTheme editorTheme;
    HighlightGrammar language;
    std::optional<QString> languageId;
    EditorTextStyle textStyle;
    ScrollbarDecoration scrollbarDecoration;
    ScrivelScrollController* verticalScrollController = nullptr;
    ScrivelScrollController* horizontalScrollController = nullptr;
    ScrivelKeyboardShortcuts keyboardShortcuts;
    CodeSelectionStyle selectionStyle;
    GutterStyle gutterStyle;
    DefinitionLinkStyle definitionLinkStyle;
    QString filePath;
    bool readOnly = false;
    bool lineWrap = false;
    bool enableFolding = true;
    bool enableGuideLines = true;
    QList<int> columnRulerColumns;
    // Stands for the language-server connection of the document.
    bool hasLanguageServer = false;
    // Laid over the editing surface (takes no pointer input).
    QWidget* overlay = nullptr;
    // Snippets offered in the completion list beside the server's items.
    QList<CustomCodeSnippet> customCodeSnippets;
};

// The platform text-input connection while one is attached: the editing
// states the controller sends reach the toolkit's input method as an update
// request, and the input method reads them back through inputMethodQuery.
class ScrivelInputMethodConnection final : public ScrivelTextInputConnection {
public:
    explicit ScrivelInputMethodConnection(QWidget* widget) : m_widget(widget) {}
    bool isCurrent() const override { return !closed; }
    void setEditingState(const TextInputValue& value) override;
    void connectionClosedReceived() override { closed = true; }

    bool shown = false;
    bool closed = false;
    int editingValuesSent = 0;
    TextInputValue lastSent;

private:
    QWidget* m_widget;
};

class Scrivel : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollPulseMs = 900;
    static constexpr double pageScrollDistance = 650;
    static constexpr int pageScrollMs = 300;

    explicit Scrivel(const ScrivelParameters& parameters, QWidget* parent = nullptr);
    ~Scrivel() override;

    // A new parameter set from the host (see the header comment).
    void updateParameters(const ScrivelParameters& parameters);

    CodeFieldRenderer* renderer() const { return m_renderer; }
    CustomViewport* viewport() const { return m_viewport; }
    ScrivelController* controller() const { return m_controller; }
    FindController* findController() const { return m_findController; }
    UndoRedoController* undoController() const { return m_undoRedoController; }
    SyntaxHighlighter* syntaxHighlighter() const { return m_syntaxHighlighter.get(); }
    bool readOnly() const { return m_readOnly; }
    const QString& filePath() const { return m_filePath; }
    const HighlightGrammar& language() const { return m_language; }
    const ScrivelInputMethodConnection* imeConnection() const { return m_imeConnection.get(); }
    bool editorFocused() const { return m_focused; }

    // --- Values the popups and scrollbars watch ---
    ScrivelEditorNotifiers& notifiers() const { return *m_notifiers; }
    // Whether the pointer is over the editor or a scroll pulse shows the
    // thumbs.
    ValueNotifier<bool>& editorHoverNotifier() { return m_editorHoverNotifier; }
    // The line number the vertical scrollbar's indicator shows.
    ValueNotifier<int>& scrollbarLineNumberNotifier() { return m_scrollbarLineNumberNotifier; }
    // The code actions the popup offers, or none (closed).
    ValueNotifier<std::optional<QVariantList>>& codeActionsNotifier() { return m_codeActionsNotifier; }
    // The entry of the completion list the keys have moved to.
    int selectedSuggestionIndex() const { return m_selectedSuggestionIndex; }
    // Enter and Tab accept only a list that has stood on screen this long:
    // one that opened as the key was pressed was not seen, and the key does
    // what it does without a list.
    static constexpr qint64 completionListSeenAfterMs = 150;
    bool completionListSeen() const;
    int selectedCodeActionIndex() const { return m_selectedCodeActionIndex; }
    bool signatureHelpActive() const { return m_signatureHelpActive; }
    // The detail panel's text; it is cleared for every new list.
    const std::optional<QString>& suggestionDetail() const { return m_suggestionDetail; }

    // --- Popups (scrivel_completion.cpp, scrivel_lsp_popups.cpp) ---
    // The explicit completion request: the server's items and every snippet.
    void triggerCompletions();
    // Requests the code actions of the caret's line and opens them at the
    // caret; nothing without a language server.
    QCoro::Task<void> fetchCodeActionsForCurrentPosition();
    // With the caret's LSP column on a diagnostic, that diagnostic's actions.
    QCoro::Task<void> fetchCodeActionsForLine(qint64 line, QPointF anchor, std::optional<int> caretCharacter = std::nullopt);
    // The light bulb's path: the cached actions at once, the server's after.
    void openCodeActionPopupForLine(qint64 line, QPointF anchor);
    // Applies an entry; a failure is logged.
    QCoro::Task<void> applyCodeAction(QVariant action);
    // Places every popup for the current values (also after a resize).
    void layoutPopups();
    ScrivelPopupList* completionList() const { return m_completionList; }
    ScrivelDetailPanel* detailPanel() const { return m_detailPanel; }
    ScrivelPopupList* codeActionList() const { return m_codeActionList; }
    ScrivelHoverCard* hoverCard() const { return m_hoverCard; }
    ScrivelSignatureCard* signatureCard() const { return m_signatureCard; }
    ScrivelContextMenu* contextMenu() const { return m_contextMenu; }
    const SuggestionStyle& suggestionStyle() const { return m_suggestionStyle; }
    const HoverDetailsStyle& hoverDetailsStyle() const { return m_hoverDetailsStyle; }
    static constexpr int hoverAnswerLimitMs = 4000;
    static constexpr int hoverHideDelayMs = 120;

    // --- Handler pieces ---
    // Handles one key event as the editor's key handler; false leaves it
    // to the text input and the enclosing views.
    bool handleKeyEvent(QKeyEvent* event);
    // Counters for the editor's checks.
    int caretBlinkResets() const { return m_blinkResets; }
    int lineNumberIndicatorUpdates() const { return m_lineNumberUpdates; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetCursorBlink();
    void moveWordLeft(bool extend);
    void moveWordRight(bool extend);
    void deleteWordBackward();
    void deleteWordForward();
    void addCursor(bool below);

    void initState(const ScrivelParameters& parameters);
    void applyToRenderer(bool creation);
    void bindGrammarHighlighter();
    void controllerListener(const ScrivelChange& change);
    void updateScrollbarLineNumberIndicator();
    void pulseScrollbarThumbFromScroll();
    void syncScrollbarThumbVisibility();
    void onPointerInside(bool inside);
    void attachImeConnection();
    // platformClosed: the toolkit took the focus away (the platform closed
    // the connection); otherwise the editor closes it itself.
    void closeImeConnection(bool platformClosed = false);
    void resetImeConnection();
    void sendEditingValue();
    void setReadOnlyState(bool readOnly);
    // Follows the controller's read-only state (inlay hints hold it while
    // they show).
    void syncReadOnlyFromController();
    void commonKeyFunctions();
    void closeCompletionList();
    void handleArrowLeft(bool extend);
    void handleArrowRight(bool extend);
    void moveSelectionRight(bool extend);
    void pageScroll(double delta);
    void typeText(const QString& text);
    void acceptSuggestion();
    void closeCodeActionPopup();
    bool handleShortcuts(QKeyEvent* event, bool down);
    // Popups.
    void initPopups();
    void initCompletionRows();
    void initCodeActionRows();
    void layoutCompletionPopup();
    void layoutCodeActionPopup();
    void layoutHoverCard();
    void layoutSignatureCard();
    void layoutContextMenu();
    PopupMarkdownColors markdownColors() const;
    // The look of the read-only cards, with code blocks highlighted for the
    // server's language.
    PopupCardLook cardLook();
    void disposePopups();
    void applyPopupStyles();
    void popupControllerListener();
    void snippetSuggestionsListener();
    void snippetNotifierListener();
    void refreshSnippetSuggestions(bool force, bool includeAll = false);
    void clearSnippetSuggestions();
    void writeSuggestions(std::optional<QStringList> labels, QList<CustomCodeSnippet> snippets);
    void insertSnippetWithCursors(const CustomCodeSnippet& snippet);
    void scrollToSelectedSuggestion();
    void updateSuggestionDetail();
    QCoro::Task<void> resolveSuggestionDetail(QString key, QVariantMap item);
    QCoro::Task<void> acceptServerSuggestion(int index);
    void requestSignatureHelp();
    QCoro::Task<void> runSignatureHelp();
    void signatureListener();
    void openCodeActionPopup(const QVariantList& actions, QPointF anchor);
    void applySelectedCodeAction();
    void scrollToSelectedAction();
    void hoverListener();
    void requestHoverContent(qint64 line, qint64 character);
    void fetchHoverContent(qint64 line, qint64 character);
    QCoro::Task<void> fetchHoverText(quint64 generation, qint64 line, qint64 character, HoverContent base);
    void finishHover(quint64 generation, qint64 line, qint64 character, const HoverContent& content);
    void clearHoverSafely();
    void hoveringPopupListener();
    void contextMenuListener();
    void runContextMenuAction(int action);
    QColor rootTextColor() const;
    double textFontSize() const;
    double windowWidth() const;
    // The part of the control its window shows, in the control's
    // coordinates: every popup stays inside it.
    QRectF popupArea() const;

    ValueNotifier<bool> m_editorHoverNotifier{false};
    ValueNotifier<int> m_scrollbarLineNumberNotifier{1};
    ValueNotifier<std::optional<QVariantList>> m_codeActionsNotifier;
    int m_selectedSuggestionIndex = 0;
    // When the completion list last came on screen (the app clock's
    // milliseconds).
    qint64 m_completionListShownAtMs = 0;
    int m_selectedCodeActionIndex = 0;
    bool m_signatureHelpActive = false;
    ScrivelParameters m_parameters;
    ScrivelController* m_controller = nullptr;
    FindController* m_findController = nullptr;
    UndoRedoController* m_undoRedoController = nullptr;
    std::unique_ptr<FindController> m_ownFindController;
    std::unique_ptr<UndoRedoController> m_ownUndoController;
    QString m_filePath;
    HighlightGrammar m_language;
    EditorTheme m_editorTheme;
    bool m_readOnly = false;
    bool m_focused = false;
    std::shared_ptr<ScrivelEditorNotifiers> m_notifiers;
    std::shared_ptr<SyntaxHighlighter> m_syntaxHighlighter;
    CodeFieldRenderer* m_renderer = nullptr;
    CustomViewport* m_viewport = nullptr;
    std::unique_ptr<ScrivelInputMethodConnection> m_imeConnection;
    std::unique_ptr<ScrivelInputFocus> m_inputFocus;
    std::unique_ptr<CodeFieldTextInput> m_textInput;
    std::unique_ptr<ScrivelLanguageDisplay> m_languageDisplay;
    std::unique_ptr<AppTimer> m_scrollbarPulseTimer;
    ScrivelAnimation* m_pageScroll = nullptr;
    double m_pageScrollFrom = 0;
    double m_pageScrollTo = 0;
    bool m_pointerInsideEditor = false;
    bool m_scrollPulseActive = false;
    bool m_thumbSyncScheduled = false;
    int m_blinkResets = 0;
    int m_lineNumberUpdates = 0;
    QMetaObject::Connection m_controllerConnection;
    QList<QMetaObject::Connection> m_popupConnections;
    // Set when destruction begins: listeners and answers then do nothing.
    bool m_disposed = false;
    // Completion.
    SuggestionStyle m_suggestionStyle;
    HoverDetailsStyle m_hoverDetailsStyle;
    std::optional<QString> m_suggestionDetail;
    QHash<QString, QString> m_suggestionDetailCache;
    QSet<QString> m_resolvingDetails; // keys whose resolve is on its way
    bool m_updatingSuggestions = false;
    qint64 m_lastTextLength = 0;
    bool m_controllerSelectsSuggestion = false;
    ScrivelPopupList* m_completionList = nullptr;
    ScrivelDetailPanel* m_detailPanel = nullptr;
    // Code actions.
    Generation m_codeActionRequests;
    ScrivelPopupList* m_codeActionList = nullptr;
    // Hover and signature help.
    std::optional<QString> m_lastHoverKey;
    std::unique_ptr<AppTimer> m_hoverRequestTimer;
    std::unique_ptr<AppTimer> m_hoverHideTimer;
    std::unique_ptr<AppTimer> m_hoverTimeoutTimer;
    Generation m_hoverRequests;
    // The hover request whose answer was shown (one answer per request).
    quint64 m_hoverFinishedToken = 0;
    ScrivelHoverCard* m_hoverCard = nullptr;
    std::shared_ptr<SyntaxHighlighter> m_popupCodeHighlighter;
    QString m_popupCodeLanguage;
    ScrivelSignatureCard* m_signatureCard = nullptr;
    // Context menu.
    ScrivelContextMenu* m_contextMenu = nullptr;
};
