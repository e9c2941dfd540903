#pragma once
// In-file search over a document controller: the query (taken literally,
// across line ends), the case flag, the matches and the current one, which
// it turns into the editor's search highlights. The find bar only shows and
// edits this state.

#include <QList>
#include <QMetaObject>
#include <QObject>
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

    bool isActive() const { return m_active; }
    // A change notifies; entering searches again without moving the caret,
    // leaving clears the matches and the document's search highlights.
    void setActive(bool active);

    const QString& query() const { return m_query; }
    // Searches; the current match is the first at or after the selection's
    // start (else the first), and the caret goes there.
    void setQuery(const QString& query);
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive);

    const QList<FindMatch>& matches() const { return m_matches; }
    // -1 without matches.
    int currentMatchIndex() const { return m_current; }
    // Move by one match, wrapping around; nothing without matches.
    void next();
    void previous();

Q_SIGNALS:
    void changed();

private:
    void search(bool moveCaret);
    void goToCurrent();
    void publishHighlights();

    ScrivelController* m_controller;
    bool m_active = false;
    QString m_query;
    bool m_caseSensitive = false;
    QList<FindMatch> m_matches;
    int m_current = -1;
    QMetaObject::Connection m_textWatch;
};
