#include "remote/firebase/crud_firestore/firestore_error_log.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"

#include "orvane/platform/plugin_registry.h"
#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUuid>

using namespace orvane::platform::firebase;

namespace {

// The platform the program runs on, as the record names it.
QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

// Clears the writing flag however the write ends.
struct WritingFlag {
    bool& flag;
    explicit WritingFlag(bool& f) : flag(f) { flag = true; }
    ~WritingFlag() { flag = false; }
};

} // namespace

QCoro::Task<void> FirestoreErrorLog::exception(QString errorCode, QString errorDescription, QString errorText,
                                               std::optional<QString> stackTrace)
{
    qCWarning(lcRemote).noquote() << QLatin1Char('[') + errorCode + QStringLiteral("] ") + errorDescription + QStringLiteral(": ")
                             + errorText;
    if (m_writing)
        co_return;

    const qint64 now = AppClock::instance().nowUtc().toMSecsSinceEpoch();
    const qint64 window = std::chrono::milliseconds(dedupWindow).count();
    // Entries older than the window can no longer block a report: drop them so
    // the map stays as small as the reports of the last 30 seconds.
    m_lastSentAt.removeIf([&](const auto& entry) { return now - entry.value() >= window; });
    const QString key = errorCode + QLatin1Char('|') + errorDescription.trimmed() + QLatin1Char('|')
                        + errorText.trimmed();
    if (m_lastSentAt.contains(key))
        co_return;
    m_lastSentAt.insert(key, now);
    WritingFlag writing(m_writing);

    QString uid;
    QVariant uidValue; // null when nobody is signed in
    if (auto documents = orvane::platform::PluginRegistry::instance().service<DocumentStore>()) {
        const ActingUser user = documents->actingUser();
        if (user.isSignedIn()) {
            uid = user.uid();
            uidValue = uid;
        }
    }

    QVariantMap record;
    record.insert(QStringLiteral("errorCode"), errorCode);
    record.insert(QStringLiteral("uid"), uidValue);
    record.insert(QStringLiteral("exception"), errorText.trimmed().left(AppConstant::maxErrorLogTextChars));
    record.insert(QStringLiteral("errorDescription"), errorDescription);
    record.insert(QStringLiteral("createdAt"), FieldValue::serverTimestamp());
    record.insert(QStringLiteral("platform"), platformName());
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        record.insert(QStringLiteral("appVersion"), version);
    if (stackTrace && !stackTrace->trimmed().isEmpty())
        record.insert(QStringLiteral("stackTrace"), stackTrace->trimmed().left(AppConstant::maxErrorLogTextChars));

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Each write prints its own failure and does not stop the other.
    auto setDocumentTask = CRUDFirestore::setDocument(AppConstant::errorsCollection, record, id);
    (void)co_await setDocumentTask;
    if (!uid.isEmpty()) {
        auto setSubcollectionDocumentTask = CRUDFirestore::setSubcollectionDocument(
            record, id, AppConstant::usersCollection, uid, AppConstant::userErrorsCollection);
        (void)co_await setSubcollectionDocumentTask;
    }
}
