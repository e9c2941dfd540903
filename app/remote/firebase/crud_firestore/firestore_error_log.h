#pragma once
// The remote error log: one record per accepted report in "Errors" and, for a
// signed-in user, a copy under the same id in Users/{uid}/Errors, both written
// through CRUDFirestore. Every report is printed as "[code] description: text".
// A report that arrives while a record is being written is dropped; the same
// report is accepted at most once per 30 seconds.
//
// The dedup covers the reports of one log: the application keeps one (the
// container's remoteErrorLog) and hands it to whoever reports.

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

class FirestoreErrorLog {
public:
    static constexpr std::chrono::seconds dedupWindow{30};

    FirestoreErrorLog() = default;
    FirestoreErrorLog(const FirestoreErrorLog&) = delete;
    FirestoreErrorLog& operator=(const FirestoreErrorLog&) = delete;

    // The log must outlive the task.
    QCoro::Task<void> exception(QString errorCode, QString errorDescription, QString errorText,
                                std::optional<QString> stackTrace = std::nullopt);
    // How many reports the dedup map remembers (entries leave it once their
    // 30 seconds have passed).
    int dedupEntries() const { return int(m_lastSentAt.size()); }

private:
    // Key of a report -> UTC milliseconds when it was last accepted.
    QHash<QString, qint64> m_lastSentAt;
    bool m_writing = false;
};
