#pragma once
// In-file search over a document controller: the query (taken literally,
// across line ends), the case flag, the matches and the current one, which
// it turns into the editor's search highlights. The find bar only shows and
// edits this state, including the text of its inputs.
//
// Invariants:
//  - match offsets are document offsets (scalar values), end exclusive, in
//    document order and never overlapping; a match never splits a
//    surrogate pair;
//  - currentMatchIndex is -1 exactly when there are no matches;
//  - while the bar is closed there are no matches and no highlights, and
//    document edits search nothing.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class ScrivelController;

struct FindMatch {
    qint64 start = 0;
    qint64 end = 0; // exclusive
    bool operator==(const FindMatch&) const = default;
};

class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(ScrivelController* controller, QObject* parent = nullptr);
    ~FindController() override;

    // Searches for `text` and stores it as the query; the current match is
    // the first at or after the selection's start (else the first). With
    // scrollToMatch the caret goes to its start and the editor to its line.
    void find(const QString& text, bool scrollToMatch = true);
    // Move by one match, wrapping around; nothing without matches.
    void next();
    void previous();

    const QString& query() const { return m_query; }
    bool caseSensitive() const { return m_caseSensitive; }
    // A change searches again with the query, without moving the caret.
    void setCaseSensitive(bool caseSensitive);
    bool isActive() const { return m_active; }
    // A change notifies; opening asks for the find input's focus after the
    // current work and searches again without moving the caret, closing
    // clears the matches and the document's search highlights.
    void setActive(bool active);
    // Whether the bar was opened for replacing; nothing here replaces text.
    bool isReplaceMode() const { return m_replaceMode; }
    void setReplaceMode(bool replaceMode);

    const QList<FindMatch>& matches() const { return m_matches; }
    int currentMatchIndex() const { return m_current; }

    // The find bar's query field: each change of its text searches and goes
    // to the current match. It keeps its text while the bar is closed.
    const QString& findInputText() const { return m_findInput; }
    void setFindInputText(const QString& text);
    // The bar's replacement text; only the bar reads it.
    const QString& replaceInputText() const { return m_replaceInput; }
    void setReplaceInputText(const QString& text) { m_replaceInput = text; }
    // A focus request for the find input that no field has taken yet: a bar
    // shown later takes it then.
    bool hasPendingFocusRequest() const { return m_focusPending; }
    void takeFocusRequest() { m_focusPending = false; }

    // Stops listening to the document; the find state is not used again.
    void dispose();

Q_SIGNALS:
    void changed();
    // The find input should take the keyboard focus (see hasPendingFocusRequest).
    void focusRequested();

private:
    void onDocumentChanged();
    void searchAgain();
    void scrollToCurrentMatch();
    void updateHighlights();
    void clearMatches();

    QPointer<ScrivelController> m_controller;
    QMetaObject::Connection m_documentWatch;
    QList<FindMatch> m_matches;
    int m_current = -1;
    bool m_caseSensitive = false;
    QString m_query;
    bool m_active = false;
    bool m_replaceMode = false;
    QString m_lastDocumentText;
    qint64 m_lastDocumentVersion = -1;
    QString m_findInput;
    QString m_replaceInput;
    bool m_focusPending = false;
};
