#pragma once
// The application-wide state of find in files: whether the panel shows, the
// query, the results of the last completed search, the searching flag and the
// failure text. A search supersedes every earlier one (the search
// generation): a superseded search publishes nothing. Every change notifies.

#include "infra/async/generation.h"
#include "model/ide/find_in_files_match_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ControllerFindInFiles : public QObject {
    Q_OBJECT
public:
    ControllerFindInFiles() = default;

    const QString& query() const { return m_query; }
    const QList<FindInFilesMatchModel>& results() const { return m_results; }
    int resultCount() const { return int(m_results.size()); }
    bool searching() const { return m_searching; }
    bool visible() const { return m_visible; }
    const std::optional<QString>& failureText() const { return m_failureText; }
    int searchGeneration() const { return int(m_searchGeneration.current()); }

    void reveal();
    void hide();
    // Stores a text that differs from the query and notifies; an equal one does nothing.
    void setQuery(const QString& query);
    // Runs one search and publishes its outcome unless a newer one started; never fails.
    QCoro::Task<void> search(QString projectRoot, QString query);

Q_SIGNALS:
    void changed();

private:
    QString m_query;
    QList<FindInFilesMatchModel> m_results;
    bool m_searching = false;
    bool m_visible = false;
    std::optional<QString> m_failureText;
    Generation m_searchGeneration;
};
