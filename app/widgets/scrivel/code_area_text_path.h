#pragma once
// The render box's text path: follows the document's changes. It keeps the
// text as it last saw it and the edits made since (the notifications carry
// them), works out from them which lines changed (comparing the texts only
// when some are missing), and patches the highlighter, the layout cache and
// map, the painter's and the caret's caches and the fold table to match. A
// change of many lines puts the next layout off a little.

#include "widgets/scrivel/code_area.h"

class CodeFieldTextPath {
public:
    explicit CodeFieldTextPath(CodeFieldRenderer& box);
    ~CodeFieldTextPath();

    // Starts from the document as it is now.
    void start();
    // Stops a put-off layout.
    void detach();
    // Keeps what a notification says of the text for the next run.
    void noteChange(const ScrivelChange& change);
    // Whether the text has a version the path has not run for.
    bool textMoved() const;
    // Takes what changed since the last run and patches what it outdates.
    void run();

    qint64 lineCount() const { return m_lineCount; }
    bool layoutDeferred() const { return m_layoutDeferred; }
    // An edit the path has not run for yet (its offsets moved the text).
    bool hasUnreadRange() const { return m_dirtyRange.has_value(); }

private:
    void noteEdits(const ScrivelChange& change);
    // The edits since the last run, when they are all here.
    std::optional<QList<DocumentEdit>> takeUnreadEdits();
    void deferLayout(qint64 delta);

    CodeFieldRenderer& m_box;
    qint64 m_lineCount = 0;
    // The text as the path last saw it, at m_lastTextVersion, and the edits
    // made since (oldest first).
    std::optional<TextSnapshot> m_lastText;
    qint64 m_lastTextVersion = -1;
    QList<DocumentEdit> m_unreadEdits;
    bool m_unreadEditsIncomplete = false;
    // The whole text was replaced since the last run.
    bool m_unreadReset = false;
    // Where the text changed since the last run (the latest edit's range and
    // line).
    std::optional<TextRange> m_dirtyRange;
    std::optional<qint64> m_dirtyLine;
    bool m_layoutDeferred = false;
    std::unique_ptr<AppTimer> m_deferredLayoutTimer;
};
