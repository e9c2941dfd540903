/*
 * Builds the REST addresses from the options on each call, so a changed field counts from the next
 * one; a blank emulator host selects the real HTTPS service.
 */
#include "firebase_rest/firebase_project_options.h"

#include <QUrlQuery>

namespace orvane::platform::firebase::rest {

namespace {

// Plain HTTP with no trailing slash, since the callers append a path that starts with one.
QString emulatorRoot(const QString& host)
{
    return QStringLiteral("http://") + host.trimmed();
}

} // namespace

QString FirebaseProjectOptions::bucket() const
{
    const QString given = storageBucket.trimmed();
    return given.isEmpty() ? projectId.trimmed() + QStringLiteral(".appspot.com") : given;
}

QString FirebaseProjectOptions::identityToolkitBase() const
{
    if (authEmulatorHost.trimmed().isEmpty())
        return QStringLiteral("https://identitytoolkit.googleapis.com/v1");
    // The real host name becomes the first path segment here, while storageBase() appends only the
    // version.
    return emulatorRoot(authEmulatorHost) + QStringLiteral("/identitytoolkit.googleapis.com/v1");
}

QString FirebaseProjectOptions::secureTokenBase() const
{
    if (authEmulatorHost.trimmed().isEmpty())
        return QStringLiteral("https://securetoken.googleapis.com/v1");
    return emulatorRoot(authEmulatorHost) + QStringLiteral("/securetoken.googleapis.com/v1");
}

QString FirebaseProjectOptions::storageBase() const
{
    if (storageEmulatorHost.trimmed().isEmpty())
        return QStringLiteral("https://firebasestorage.googleapis.com/v0");
    return emulatorRoot(storageEmulatorHost) + QStringLiteral("/v0");
}

QUrl FirebaseProjectOptions::withKey(const QString& base, const QString& method) const
{
    QUrl url(base + QLatin1Char('/') + method);
    QUrlQuery query;
    // Encoded first because QUrlQuery decodes percent sequences in a value: a key holding "%41"
    // goes out as "%2541", not as "A".
    query.addQueryItem(QStringLiteral("key"), QString::fromUtf8(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    return url;
}

} // namespace orvane::platform::firebase::rest
