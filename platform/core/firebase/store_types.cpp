// Small shared parts of the document-store interface: error texts, the write
// value factories, path joining and the system clock.

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/field_value.h"
#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/firebase/store_error.h"

#include <QElapsedTimer>
#include <QTimer>

namespace orvane::platform::firebase {

namespace {
struct CodeText {
    StoreErrorCode code;
    const char* text;
};
// Read in both directions, by storeErrorCodeText and storeErrorCodeFromText, so a code added here
// is known to both. Each text must stay unique, because the first match wins.
constexpr CodeText codeTexts[] = {
    {StoreErrorCode::PermissionDenied, "permission-denied"},
    {StoreErrorCode::NotFound, "not-found"},
    {StoreErrorCode::DeadlineExceeded, "deadline-exceeded"},
    {StoreErrorCode::Aborted, "aborted"},
    {StoreErrorCode::Unavailable, "unavailable"},
    {StoreErrorCode::InvalidArgument, "invalid-argument"},
};

class SystemStoreClock final : public StoreClock {
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    // Counts from the construction of this clock object, so values from two clocks cannot be
    // compared. Unlike nowUtc it does not jump when the system time is changed.
    qint64 monotonicMs() const override { return m_started.elapsed(); }
    std::shared_ptr<void> schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        // Has no parent: the returned handle is its only owner. The timer belongs to the calling
        // thread, which needs a running event loop for the callback to come.
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [callback = std::move(callback)] { callback(); });
        timer->start(delay);
        // The callback may drop the last handle while the timer emits: delete later.
        return std::shared_ptr<QTimer>(timer, [](QTimer* t) {
            // Releasing the handle before the delay is over cancels the callback, so a caller that
            // ignores the return value gets no callback at all.
            t->stop();
            t->deleteLater();
        });
    }

private:
    // The initialiser starts the timer, because elapsed() has no meaning on a QElapsedTimer that
    // was not started.
    QElapsedTimer m_started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};
} // namespace

QString storeErrorCodeText(StoreErrorCode code)
{
    for (const CodeText& entry : codeTexts)
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    // Reached only by a code without a table entry.
    return QStringLiteral("unavailable");
}

// The match is exact and case-sensitive. An unknown text gives nullopt, not the "unavailable"
// fallback of the other direction, so the caller decides what it means.
std::optional<StoreErrorCode> storeErrorCodeFromText(const QString& text)
{
    for (const CodeText& entry : codeTexts)
        if (text == QLatin1String(entry.text))
            return entry.code;
    return std::nullopt;
}

QString StoreError::toString() const
{
    return QStringLiteral("[document-store/%1] %2").arg(codeText(), message);
}

namespace FieldValue {
QVariant serverTimestamp()
{
    return QVariant::fromValue(ServerTimestampValue{});
}
QVariant deleteField()
{
    return QVariant::fromValue(DeleteFieldValue{});
}
QVariant increment(qint64 by)
{
    // The amount is kept as a qint64 inside the variant, where the double overload keeps a double,
    // so a reader can tell whole from fractional increments.
    return QVariant::fromValue(IncrementValue{QVariant(by)});
}
QVariant increment(double by)
{
    return QVariant::fromValue(IncrementValue{QVariant(by)});
}
QVariant arrayUnion(const QVariantList& elements)
{
    return QVariant::fromValue(ArrayUnionValue{elements});
}
QVariant arrayRemove(const QVariantList& elements)
{
    return QVariant::fromValue(ArrayRemoveValue{elements});
}
// Compares by metatype, so it recognises exactly the five marker types the factories above
// produce. It looks at the value itself only: a marker nested in a map or list is not found.
bool isWriteValue(const QVariant& value)
{
    const int type = value.userType();
    return type == qMetaTypeId<ServerTimestampValue>() || type == qMetaTypeId<DeleteFieldValue>()
           || type == qMetaTypeId<IncrementValue>() || type == qMetaTypeId<ArrayUnionValue>()
           || type == qMetaTypeId<ArrayRemoveValue>();
}
} // namespace FieldValue

// A plain join without checks: "a/b" and "c" give "a/b/c".
QString documentPathOf(const QString& collectionPath, const QString& documentId)
{
    return collectionPath + QLatin1Char('/') + documentId;
}

std::shared_ptr<StoreClock> systemStoreClock()
{
    return std::make_shared<SystemStoreClock>();
}

} // namespace orvane::platform::firebase
