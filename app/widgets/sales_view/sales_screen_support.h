#pragma once
// What the staff screens share beyond their parts: a rebuild posted to the
// next turn (a change may be announced from inside a handler of the page that
// the rebuild replaces), and the e-mail search of the team and organisation
// screens.

#include "model/sales/sales_models.h"

#include <QPointer>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class PostedRebuild {
public:
    PostedRebuild(QObject* owner, std::function<void()> rebuild);
    // Once on the next turn, however often asked before it.
    void request();

private:
    QPointer<QObject> m_owner;
    std::function<void()> m_rebuild;
    std::shared_ptr<bool> m_posted = std::make_shared<bool>(false);
};

class SalesUserSearch {
public:
    using Search = std::function<QCoro::Task<QList<SalesUserSearchHit>>(QString email)>;

    bool searching() const { return m_searching; }
    const QList<SalesUserSearchHit>& hits() const { return m_hits; }
    void clearHits() { m_hits.clear(); }

    // Searches the trimmed `text` unless it holds no "@" (then nothing at
    // all); `changed` after each step. `owner` owns this search: nothing is
    // touched once it is gone.
    QCoro::Task<void> run(QString text, QPointer<QObject> owner, Search search, std::function<void()> changed);

private:
    bool m_searching = false;
    QList<SalesUserSearchHit> m_hits;
};
