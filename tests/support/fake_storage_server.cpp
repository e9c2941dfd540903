/*
 * Sends each request through one handler, serve(), which sorts it by what its address holds: an
 * upload id first, then an empty object name (POST starts an upload, GET lists), then a named
 * object. Both kinds of upload end by inserting into the public objects map, which listings,
 * downloads, metadata and deletes read, so a test can also fill or inspect it directly. An
 * unfinished resumable upload lives in m_uploads from its start request until the chunk that
 * finalizes it. The helpers above serve() read headers and build the JSON replies.
 */
#include "support/fake_storage_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Header names are compared without regard to case and the first match wins. A missing header and
// an empty one both give an empty array, so callers cannot tell them apart.
QByteArray headerOf(const QHttpServerRequest& request, const QByteArray& name)
{
    const auto headers = request.headers();
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Written piece by piece so that the upload replies can carry extra headers. The status line and
// every header must go out before the body, and the length is taken from the same bytes that are
// sent.
void answerJson(QHttpServerResponder& responder, const QJsonObject& body, Status status = Status::Ok,
                const QList<std::pair<QByteArray, QByteArray>>& extra = {})
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    responder.writeStatusLine(status);
    responder.writeHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(bytes.size()));
    for (const auto& [key, value] : extra)
        responder.writeHeader(key, value);
    responder.writeBody(bytes);
}

void answerError(QHttpServerResponder& responder, Status status, const char* message)
{
    answerJson(responder, QJsonObject{{"error", QJsonObject{{"code", int(status)}, {"message", message}}}}, status);
}

// The size is a string in the JSON, and "metadata" is left out when the object has no custom
// fields. The bucket and the update time are constants, so replacing an object does not change
// them.
QJsonObject metadataJson(const QString& name, const FakeStorageServer::Object& object)
{
    QJsonObject custom;
    for (auto it = object.metadata.cbegin(); it != object.metadata.cend(); ++it)
        custom.insert(it.key(), it.value());
    QJsonObject json{{"name", name},
                     {"bucket", "demo-orvane.appspot.com"},
                     {"size", QString::number(object.bytes.size())},
                     {"contentType", object.contentType},
                     {"updated", "2026-01-02T03:04:05.678Z"},
                     {"downloadTokens", object.downloadToken}};
    if (!custom.isEmpty())
        json.insert("metadata", custom);
    return json;
}

// Reads back the nested "metadata" object that metadataJson writes. A missing object gives an
// empty map, and a value that is not a string becomes an empty string.
QMap<QString, QString> customOf(const QJsonObject& metadata)
{
    QMap<QString, QString> custom;
    const QJsonObject fields = metadata.value("metadata").toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        custom.insert(it.key(), it.value().toString());
    return custom;
}

} // namespace

FakeStorageServer::FakeStorageServer(QString acceptedToken)
    : m_server(std::make_unique<QHttpServer>()), m_token(std::move(acceptedToken))
{
    // No routes are registered, so the missing handler receives every request.
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        serve(request, responder);
    });
    // Port 0 lets the system pick a free port; host() reports the one it chose.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the header only declares QHttpServer, and the unique_ptr needs the complete
// type to delete it.
FakeStorageServer::~FakeStorageServer() = default;

QString FakeStorageServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void FakeStorageServer::serve(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    // Kept encoded so that slashes inside an object name stay "%2F" and are not taken for path
    // separators.
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    const QUrlQuery query = request.query();
    const auto value = [&query](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const int at = encodedPath.indexOf(QLatin1String("/o"));
    if (!encodedPath.startsWith(QLatin1String("/v0/b/")) || at < 0)
        return answerError(responder, Status::NotFound, "Not Found.");
    // Skips the three characters of "/o/": "/v0/b/x/o/a%2Fb" gives "a/b", while "/v0/b/x/o" ends
    // before that point and gives an empty name, which marks an upload or a listing.
    const QString name = QUrl::fromPercentEncoding(encodedPath.mid(at + 3).toUtf8());
    const bool signedIn = headerOf(request, "Authorization") == "Firebase " + m_token.toUtf8();
    const auto refused = [](const QString& path) { return path.startsWith(QLatin1String("private/")); };
    const auto method = request.method();

    // A resumable upload's chunks go to the address its start gave.
    if (!value("upload_id").isEmpty()) {
        // This branch has to come before the empty-name ones, because an upload address has no
        // object name either and a POST to it would start another upload. The count includes
        // status queries and refused chunks.
        ++m_counts[QStringLiteral("upload-chunk")];
        auto it = m_uploads.find(value("upload_id"));
        if (it == m_uploads.end())
            return answerError(responder, Status::NotFound, "No such upload.");
        const QByteArray command = headerOf(request, "X-Goog-Upload-Command");
        if (command == "query") {
            ++m_counts[QStringLiteral("upload-query")];
            return answerJson(responder, {}, Status::Ok,
                              {{"X-Goog-Upload-Status", "active"},
                               {"X-Goog-Upload-Size-Received", QByteArray::number(it->bytes.size())}});
        }
        // A chunk must begin where the kept bytes end; a missing header reads as 0 and so fits
        // only an upload that is still empty.
        if (headerOf(request, "X-Goog-Upload-Offset").toLongLong() != it->bytes.size())
            return answerError(responder, Status::BadRequest, "Wrong offset.");
        // The number runs on across all uploads and moves only for chunks with the right offset.
        // With failChunkOnce 1, keptOfFailedChunk 100 and chunks of 256 bytes, the second chunk
        // fails with 356 bytes held; a query then reports 356, and the retry from there is number
        // 2, so it passes.
        if (m_chunksSeen++ == failChunkOnce) {
            it->bytes.append(request.body().left(keptOfFailedChunk));
            return answerError(responder, Status::ServiceUnavailable, "Try again.");
        }
        it->bytes.append(request.body());
        if (!command.contains("finalize"))
            return answerJson(responder, {}, Status::Ok, {{"X-Goog-Upload-Status", "active"}});
        Object object{it->bytes, it->contentType, it->metadata, QUuid::createUuid().toString(QUuid::WithoutBraces)};
        // Copied out because erasing the upload invalidates the iterator. The insert replaces an
        // object already at this path, which also gives it a new download token.
        const QString path = it->name;
        m_uploads.erase(it);
        objects.insert(path, object);
        return answerJson(responder, metadataJson(path, object), Status::Ok, {{"X-Goog-Upload-Status", "final"}});
    }

    if (name.isEmpty() && method == QHttpServerRequest::Method::Post) {
        const QString path = value("name");
        if (!signedIn || refused(path))
            return answerError(responder, Status::Forbidden, "Permission denied.");
        const QByteArray protocol = headerOf(request, "X-Goog-Upload-Protocol");
        if (protocol == "resumable") {
            ++m_counts[QStringLiteral("upload-start")];
            const QJsonObject metadata = QJsonDocument::fromJson(request.body()).object();
            const QString id = QString::number(m_nextUpload++);
            m_uploads.insert(id, Upload{path, QString::fromUtf8(headerOf(request, "X-Goog-Upload-Header-Content-Type")),
                                        customOf(metadata), {}});
            // The three values must go through one arg() call: the encoded name may contain "%2F",
            // whose "%2" a chained call would take for a place marker.
            const QByteArray address = QStringLiteral("http://%1/v0/b/bucket/o?name=%2&upload_id=%3&upload_protocol=resumable")
                                           .arg(uploadHost.isEmpty() ? host() : uploadHost,
                                                QString::fromUtf8(QUrl::toPercentEncoding(path)), id)
                                           .toUtf8();
            return answerJson(responder, {}, Status::Ok, {{"X-Goog-Upload-URL", address}, {"X-Goog-Upload-Status", "active"}});
        }
        ++m_counts[QStringLiteral("upload-multipart")];
        const QByteArray type = headerOf(request, "Content-Type");
        const int boundaryAt = type.indexOf("boundary=");
        if (protocol != "multipart" || boundaryAt < 0)
            return answerError(responder, Status::BadRequest, "Not a multipart upload.");
        // The boundary is everything after "boundary=" (nine characters), so it has to be unquoted
        // and the last parameter of the header.
        const QByteArray boundary = "--" + type.mid(boundaryAt + 9);
        const QByteArray body = request.body();
        const qsizetype first = body.indexOf(boundary);
        const qsizetype second = body.indexOf(boundary, first + boundary.size());
        const qsizetype end = body.lastIndexOf(boundary + "--");
        if (first != 0 || second < 0 || end < second)
            return answerError(responder, Status::BadRequest, "Malformed multipart body.");
        // Splits a part at its blank line: "\r\nContent-Type: text/plain\r\n\r\nabc\r\n" gives the
        // head with the type and the content "abc".
        const auto partBody = [](const QByteArray& part) {
            const qsizetype split = part.indexOf("\r\n\r\n");
            QByteArray content = part.mid(split + 4);
            content.chop(2); // the CRLF before the next boundary
            return std::make_pair(part.left(split), content);
        };
        const auto [metadataHead, metadataBytes] = partBody(body.mid(first + boundary.size(), second - first - boundary.size()));
        const auto [bytesHead, bytes] = partBody(body.mid(second + boundary.size(), end - second - boundary.size()));
        Q_UNUSED(metadataHead);
        const QJsonObject metadata = QJsonDocument::fromJson(metadataBytes).object();
        QString contentType = QString::fromUtf8(bytesHead).section(QStringLiteral("Content-Type: "), 1).trimmed();
        Object object{bytes, contentType, customOf(metadata), QUuid::createUuid().toString(QUuid::WithoutBraces)};
        objects.insert(path, object);
        return answerJson(responder, metadataJson(path, object));
    }

    if (name.isEmpty() && method == QHttpServerRequest::Method::Get) {
        // Counted before the permission check, so refused listings count too, unlike deletes,
        // downloads and metadata reads below.
        ++m_counts[QStringLiteral("list")];
        const QString prefix = value("prefix");
        if (!signedIn || refused(prefix))
            return answerError(responder, Status::Forbidden, "Permission denied.");
        const int maxResults = value("maxResults").isEmpty() ? 1000 : value("maxResults").toInt();
        QStringList entries; // objects as they are, sub-folders with their "/"
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            // The search starts after the prefix so that its own slashes do not count. With prefix
            // "a/", "a/b.txt" stays as it is, and "a/c/d" and "a/c/e" both fold into "a/c/".
            const qsizetype slash = it.key().indexOf(QLatin1Char('/'), prefix.size());
            const QString entry = slash < 0 ? it.key() : it.key().left(slash + 1);
            if (entries.isEmpty() || entries.last() != entry)
                entries.append(entry);
        }
        entries.removeDuplicates();
        entries.sort();
        // The page token is an index into the sorted entries, files and sub-folders counted
        // together. Five entries with maxResults 2 give pages from 0, 2 and 4, with tokens "2" and
        // "4" and none on the last page. The list is rebuilt for each request, so the objects must
        // not change between pages.
        const int from = value("pageToken").toInt();
        QJsonArray items, prefixes;
        int taken = 0;
        for (int i = from; i < entries.size() && taken < maxResults; ++i, ++taken) {
            if (entries[i].endsWith(QLatin1Char('/')))
                prefixes.append(entries[i]);
            else
                items.append(QJsonObject{{"name", entries[i]}, {"bucket", "demo-orvane.appspot.com"}});
        }
        QJsonObject page{{"items", items}, {"prefixes", prefixes}};
        if (from + taken < entries.size())
            page.insert("nextPageToken", QString::number(from + taken));
        return answerJson(responder, page);
    }

    const auto found = objects.find(name);
    // The token must be non-empty, or an object stored without one would match a request that
    // sends none.
    const bool byDownloadToken = found != objects.end() && !value("token").isEmpty() &&
                                 value("token") == found->downloadToken && value("alt") == QLatin1String("media");
    // Checked before existence, so a request without a valid sign-in gets 403 even for a missing
    // object, and a download token does not open a refused path.
    if ((!signedIn && !byDownloadToken) || refused(name))
        return answerError(responder, Status::Forbidden, "Permission denied.");
    if (found == objects.end())
        return answerError(responder, Status::NotFound, "Not Found.");
    if (method == QHttpServerRequest::Method::Delete) {
        ++m_counts[QStringLiteral("delete")];
        objects.erase(found);
        return responder.write(Status::NoContent);
    }
    if (value("alt") == QLatin1String("media")) {
        ++m_counts[QStringLiteral("download")];
        return responder.write(found->bytes, found->contentType.toUtf8(), Status::Ok);
    }
    ++m_counts[QStringLiteral("metadata")];
    return answerJson(responder, metadataJson(name, *found));
}
