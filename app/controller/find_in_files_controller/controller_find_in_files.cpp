/*
 * Runs text searches over a project and keeps the outcome of the newest one for the panel. Each
 * search takes a generation number before it waits and compares it afterwards, so of several
 * overlapping searches only the last started publishes. Failures end as text in the state and do
 * not reach the caller.
 */
#include "controller/find_in_files_controller/controller_find_in_files.h"

#include "infra/error/error_text.h"
#include "services/ide/find_in_files_helper.h"

#include <QPointer>

#include <exception>

void ControllerFindInFiles::reveal()
{
    m_visible = true;
    Q_EMIT changed();
}

void ControllerFindInFiles::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}

void ControllerFindInFiles::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    // Only the text is stored; a search already running goes on and may still publish.
    m_query = query;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerFindInFiles::search(QString projectRoot, QString query)
{
    const QString normalized = FindInFilesHelper::normalizeQuery(query);
    m_query = normalized;
    if (normalized.isEmpty()) {
        m_results.clear();
        m_failureText.reset();
        m_searching = false;
        // A search still running loses its right to publish, so it cannot fill the list again
        // after the query was emptied. It will not reset the searching flag either, which is why
        // that happens here.
        m_searchGeneration.invalidate();
        Q_EMIT changed();
        co_return;
    }
    const quint64 generation = m_searchGeneration.next();
    m_searching = true;
    m_failureText.reset();
    Q_EMIT changed();
    // The controller may be destroyed while the search is awaited; after that, only locals may be
    // touched until this pointer was checked.
    QPointer<ControllerFindInFiles> self = this;
    std::optional<QList<FindInFilesMatchModel>> found;
    std::optional<QString> failure;
    try {
        auto searching = FindInFilesHelper::search(projectRoot, normalized);
        found = co_await searching;
    } catch (const FindInFilesFailure& error) {
        failure = QStringLiteral("Bad state: ") + error.message();
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    } catch (...) {
        failure = QStringLiteral("Search failed");
    }
    // The pointer is tested first because the generation is itself a member. If "a" runs as
    // generation 1 and "b" starts as 2, the end of "a" returns here and leaves the searching flag
    // set for "b".
    if (!self || !m_searchGeneration.isCurrent(generation))
        co_return;
    if (found) {
        m_results = std::move(*found);
    } else {
        // A failure also removes the results of the search before it, so old matches never stand
        // beside a new error.
        m_results.clear();
        m_failureText = failure;
    }
    m_searching = false;
    Q_EMIT changed();
}
