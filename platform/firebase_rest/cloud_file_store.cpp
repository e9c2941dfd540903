/*
 * Talks to a cloud file store over its REST interface: it downloads, uploads, describes, lists and
 * deletes objects in one bucket, as coroutines that give back a value or a FileStoreError.
 * Requests all pass through send(), which adds the user's ID token when someone is signed in;
 * sendChecked() also turns a failed HTTP status into an error, while downloads and uploads look at
 * the reply themselves. Methods that take an object path check it before any request goes out. The
 * coroutines go on using the store's members after they suspend, so the store must outlive its
 * unfinished tasks.
 */
#include "firebase_rest/cloud_file_store.h"

#include "firebase_rest/rest_exchange.h"

#include "firebase/files/object_path.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/firebase/id_token_source.h"
#include "orvane/platform/firebase/store_clock.h"
#include "orvane/platform/json_value.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase::rest {

using Json = nlohmann::ordered_json;

namespace {

// For calls that carry no object bytes: metadata, listings, deletions, and the start and the query
// of a resumable upload.
constexpr std::chrono::milliseconds requestTimeout{60000};
// A chunk of a resumable upload, or a whole download, gets this long.
constexpr std::chrono::milliseconds transferTimeout{std::chrono::minutes(10)};
// Stands in for a missing content type in both directions, on upload and in metadata read back,
// and labels the raw chunks of a resumable upload.
const QString octetStream = QStringLiteral("application/octet-stream");

// Builds the error that the coroutines here return in place of a value; the message is shown with
// the object's path or local file, so callers need not add it.
FileStoreError failure(FileStoreErrorCode code, const QString& message)
{
    return FileStoreError{code, message};
}

// The error a failed reply stands for; the server's text stays out (it may
// name a download token).
FileStoreError replyError(const RestReply& reply, const QString& path)
{
    // An empty path comes from list() on the root folder, whose name is empty once its slash is
    // cut.
    const QString subject = path.isEmpty() ? QStringLiteral("the top folder") : path;
    if (reply.timedOut)
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store did not answer in time for %1.").arg(subject));
    // A timeout has been dealt with above, so status 0 here means that no HTTP answer came for
    // another reason. Statuses without a case of their own, such as 412 or 503, end as Unknown
    // with the number in the text.
    switch (reply.status) {
    case 0:
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store could not be reached for %1.").arg(subject));
    case 400:
        return failure(FileStoreErrorCode::InvalidArgument, QStringLiteral("The file store refused the request for %1 as malformed.").arg(subject));
    case 401:
    case 403:
        return failure(FileStoreErrorCode::Unauthorized, QStringLiteral("The access rules do not let this user reach %1.").arg(subject));
    case 404:
        return failure(FileStoreErrorCode::ObjectNotFound, QStringLiteral("No object exists at %1.").arg(subject));
    default:
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store answered HTTP %1 for %2.").arg(reply.status).arg(subject));
    }
}

// Kept apart from replyError() because the limit is the caller's own and no status stands for it;
// getData() and writeToFile() test for it before they look at the status.
FileStoreError tooLarge(const QString& path, qint64 maxBytes)
{
    return failure(FileStoreErrorCode::DownloadSizeExceeded,
                   QStringLiteral("The object %1 is larger than the limit of %2 bytes.").arg(path).arg(maxBytes));
}

// Reads one object resource. Only the name is required: without it the result is nullopt, which
// metadataReply() reports as an unreadable answer. Other absent fields leave a default or a
// fallback.
std::optional<FileMetadata> metadataOf(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    FileMetadata metadata;
    metadata.fullPath = stringField(object, "name");
    if (metadata.fullPath.isEmpty())
        return std::nullopt;
    metadata.name = files::objectName(metadata.fullPath);
    // The size is accepted as a JSON string, such as "1024", or as a JSON integer, since JSON
    // interfaces often send 64-bit numbers as text. When the field is absent or of another type,
    // metadata.size keeps its initial value.
    const auto size = object.find("size");
    if (size != object.end() && size->is_string())
        metadata.size = QString::fromStdString(size->get<std::string>()).toLongLong();
    else if (size != object.end() && size->is_number_integer())
        metadata.size = size->get<qint64>();
    metadata.contentType = stringField(object, "contentType");
    if (metadata.contentType.isEmpty())
        metadata.contentType = octetStream;
    // A missing or malformed time gives an invalid QDateTime rather than a failure, so check
    // isValid() before using it.
    metadata.updated = QDateTime::fromString(stringField(object, "updated"), Qt::ISODateWithMs).toUTC();
    // Custom entries whose value is not a string are passed over; the rest of the object is still
    // used.
    const auto custom = object.find("metadata");
    if (custom != object.end() && custom->is_object())
        for (auto it = custom->begin(); it != custom->end(); ++it)
            if (it->is_string())
                metadata.customMetadata.insert(QString::fromStdString(it.key()),
                                               QString::fromStdString(it->get<std::string>()));
    return metadata;
}

// Turns a reply into metadata in three steps: a failed status becomes replyError(), then the body
// must parse as JSON, then it must name an object. Both getMetadata() and the end of an upload
// come through here, so an upload counts as done once the server has described the stored object.
FileStoreResult<FileMetadata> metadataReply(const RestReply& reply, const QString& path)
{
    if (!reply.ok())
        return replyError(reply, path);
    const std::optional<Json> body = platform::parseJsonText(reply.body);
    const std::optional<FileMetadata> metadata = body ? metadataOf(*body) : std::nullopt;
    if (!metadata)
        return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store's answer for %1 is not metadata.").arg(path));
    return *metadata;
}

// The JSON sent ahead of an object's bytes. The inner "metadata" object holds the user's own
// fields and is left out altogether when there are none; metadataOf() reads the same layout back.
QByteArray metadataJson(const QString& path, const QString& contentType, const QMap<QString, QString>& custom)
{
    Json object = {{"name", path.toStdString()}, {"contentType", contentType.toStdString()}};
    if (!custom.isEmpty()) {
        Json fields = Json::object();
        for (auto it = custom.cbegin(); it != custom.cend(); ++it)
            fields[it.key().toStdString()] = it.value().toStdString();
        object["metadata"] = fields;
    }
    return platform::jsonText(object);
}

} // namespace

// send() dereferences m_clock without a check, so a null clock is replaced by the system's here. A
// null auth or token source is allowed: actingUser() then reports a signed-out user, and requests
// go out without an Authorization header.
CloudFileStore::CloudFileStore(FirebaseProjectOptions options, std::shared_ptr<platform::firebase::FirebaseAuth> auth,
                               std::shared_ptr<platform::firebase::FirebaseIdTokenSource> tokens,
                               std::shared_ptr<platform::firebase::StoreClock> clock)
    : m_options(std::move(options)), m_auth(std::move(auth)), m_tokens(std::move(tokens)),
      m_clock(clock ? std::move(clock) : platform::firebase::systemStoreClock())
{
}

CloudFileStore::~CloudFileStore() = default;

// Asks m_auth afresh at each call and keeps nothing, so the answer follows sign-in and sign-out.
ActingUser CloudFileStore::actingUser() const
{
    const std::optional<AuthUser> user = m_auth ? m_auth->currentUser() : std::nullopt;
    return user ? ActingUser::user(user->uid) : ActingUser::signedOut();
}

// The address of the bucket's object collection. Listings and uploads add a query to it, and
// objectUrl() adds an object's name.
QString CloudFileStore::bucketUrl() const
{
    return m_options.storageBase() + QStringLiteral("/b/") +
           QString::fromUtf8(QUrl::toPercentEncoding(m_options.bucket())) + QStringLiteral("/o");
}

// The whole path becomes one URL segment, its slashes encoded too: "docs/a b.txt" gives
// "docs%2Fa%20b.txt". With plain slashes the server would see several segments instead of one
// object name. Callers pass the result to QUrl::fromEncoded(), which takes these escapes as
// already encoded.
QString CloudFileStore::objectUrl(const QString& path) const
{
    return bucketUrl() + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(path));
}

// An error from here means that no usable reply exists; an HTTP failure such as 404 still comes
// back as a value, so callers must test ok() on the reply as well. The token is asked for again at
// every call, so a long chunked upload does not depend on the one it started with.
QCoro::Task<FileStoreResult<RestReply>> CloudFileStore::send(RestCall call)
{
    QString token;
    if (m_tokens && m_tokens->hasCurrentUser()) {
        try {
            auto asking = m_tokens->idToken(false);
            token = co_await asking;
        } catch (const std::exception&) {
            // A signed-in user whose token cannot be had gets an error; the request is not sent as
            // if nobody were signed in.
            co_return failure(FileStoreErrorCode::Unauthorized, QStringLiteral("The sign-in could not be renewed."));
        }
    }
    // With no user, or with an empty token, the header is left out and the access rules judge the
    // request as unauthenticated.
    if (!token.isEmpty())
        call.request.setRawHeader("Authorization", QByteArrayLiteral("Firebase ") + token.toUtf8());
    auto exchanging = exchange(*m_clock, std::move(call));
    co_return co_await exchanging;
}

// For requests without a body whose reply matters only on success. Here a value always has an ok()
// status, so callers test the result alone. The subject is used for the error text and does not
// affect the request.
QCoro::Task<FileStoreResult<RestReply>> CloudFileStore::sendChecked(QByteArray verb, QByteArray url, QString subject)
{
    RestCall call;
    call.verb = std::move(verb);
    call.request = QNetworkRequest(QUrl::fromEncoded(url));
    call.timeout = requestTimeout;
    auto sending = send(std::move(call));
    FileStoreResult<RestReply> sent = co_await sending;
    if (sent && !sent.value().ok())
        co_return replyError(sent.value(), subject);
    co_return sent;
}

// Holds the whole object in memory, so maxBytes also bounds what a call may take. The parameter
// "alt=media" asks for the object's bytes; without it the same address answers with its metadata.
QCoro::Task<FileStoreResult<QByteArray>> CloudFileStore::getData(QString path, qint64 maxBytes)
{
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    RestCall call;
    call.request = QNetworkRequest(QUrl::fromEncoded(objectUrl(path).toUtf8() + "?alt=media"));
    call.timeout = transferTimeout;
    call.maxBodyBytes = maxBytes;
    auto sending = send(std::move(call));
    const FileStoreResult<RestReply> sent = co_await sending;
    if (!sent)
        co_return sent.error();
    // Tested before the status, so going past the limit is reported as such and not as a general
    // failure.
    if (sent.value().tooLarge)
        co_return tooLarge(path, maxBytes);
    if (!sent.value().ok())
        co_return replyError(sent.value(), path);
    co_return sent.value().body;
}

QCoro::Task<FileStoreResult<qint64>> CloudFileStore::writeToFile(QString path, QString localFilePath, qint64 maxBytes)
{
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    // The file is replaced once every byte is in; a failure leaves it as it was.
    QSaveFile file(localFilePath);
    if (!file.open(QIODevice::WriteOnly))
        co_return failure(FileStoreErrorCode::Unknown,
                          QStringLiteral("Cannot write %1: %2").arg(localFilePath, file.errorString()));
    RestCall call;
    call.request = QNetworkRequest(QUrl::fromEncoded(objectUrl(path).toUtf8() + "?alt=media"));
    call.timeout = transferTimeout;
    call.maxBodyBytes = maxBytes;
    // The pointer stays valid while the coroutine is suspended, because the file lives in its
    // frame until the transfer has ended.
    call.sink = &file;
    auto sending = send(std::move(call));
    const FileStoreResult<RestReply> sent = co_await sending;
    if (!sent) {
        file.cancelWriting();
        co_return sent.error();
    }
    const RestReply& reply = sent.value();
    if (reply.tooLarge || !reply.ok()) {
        file.cancelWriting();
        if (reply.tooLarge)
            co_return tooLarge(path, maxBytes);
        // A local write that failed, on a full disk for instance, is told with the file's own
        // error, since the server's status would point to the wrong cause.
        if (reply.sinkFailed)
            co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot write %1: %2").arg(localFilePath, file.errorString()));
        co_return replyError(reply, path);
    }
    // Read before commit(), which closes the file and puts it in the target's place. commit() can
    // itself fail, and then no count is returned.
    const qint64 written = file.size();
    if (!file.commit())
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot write %1: %2").arg(localFilePath, file.errorString()));
    co_return written;
}

QCoro::Task<FileStoreResult<FileMetadata>> CloudFileStore::putData(QString path, QByteArray data, QString contentType,
                                                                   QMap<QString, QString> customMetadata)
{
    // The buffer reads from the parameter, which the coroutine's frame owns, so the bytes stay in
    // place until the upload is over. The path is checked in upload().
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    auto uploading = upload(path, &buffer, data.size(), contentType, customMetadata, {});
    co_return co_await uploading;
}

QCoro::Task<FileStoreResult<FileMetadata>> CloudFileStore::putFile(QString path, QString localFilePath,
                                                                   QString contentType,
                                                                   QMap<QString, QString> customMetadata)
{
    auto uploading = putFileWithProgress(path, localFilePath, contentType, customMetadata, {});
    co_return co_await uploading;
}

QCoro::Task<FileStoreResult<FileMetadata>> CloudFileStore::putFileWithProgress(QString path, QString localFilePath,
                                                                               QString contentType,
                                                                               QMap<QString, QString> customMetadata,
                                                                               Progress progress)
{
    // upload() makes the same check; making it here too means a bad path is reported before the
    // local file is touched.
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    // A directory or a missing file is turned away before the upload starts. The size is taken
    // once, after opening, and upload() holds the file to it.
    QFile file(localFilePath);
    if (!QFileInfo(localFilePath).isFile() || !file.open(QIODevice::ReadOnly))
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read %1: %2").arg(localFilePath, file.errorString()));
    auto uploading = upload(path, &file, file.size(), contentType, customMetadata, std::move(progress));
    co_return co_await uploading;
}

// Sends size bytes from the source's current position, in one multipart request up to
// resumableThresholdBytes and in chunks above it. The source is borrowed and must stay open until
// the task ends; the chunked way also calls seek() on it.
QCoro::Task<FileStoreResult<FileMetadata>> CloudFileStore::upload(QString path, QIODevice* source, qint64 size,
                                                                  QString contentType,
                                                                  QMap<QString, QString> customMetadata,
                                                                  Progress progress)
{
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    if (contentType.trimmed().isEmpty())
        contentType = octetStream;
    const QByteArray metadata = metadataJson(path, contentType, customMetadata);
    const QByteArray target = bucketUrl().toUtf8() + "?name=" + QUrl::toPercentEncoding(path);

    if (size <= resumableThresholdBytes) {
        // One multipart request: the metadata, then the bytes.
        QByteArray boundary = "orvane-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        // A source that shrank or grew since its size was taken fails here, before anything is
        // sent.
        const QByteArray bytes = source->readAll();
        if (bytes.size() != size)
            co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read the bytes for %1.").arg(path));
        QByteArray body;
        body += "--" + boundary + "\r\nContent-Type: application/json; charset=utf-8\r\n\r\n" + metadata + "\r\n";
        body += "--" + boundary + "\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n" + bytes + "\r\n";
        body += "--" + boundary + "--\r\n";
        RestCall call;
        call.verb = "POST";
        call.request = QNetworkRequest(QUrl::fromEncoded(target));
        call.request.setRawHeader("X-Goog-Upload-Protocol", "multipart");
        call.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/related; boundary=" + boundary));
        call.body = body;
        call.timeout = transferTimeout;
        auto sending = send(std::move(call));
        const FileStoreResult<RestReply> sent = co_await sending;
        if (!sent)
            co_return sent.error();
        // In this branch progress is called once, after success; a failed request reports none.
        if (progress && sent.value().ok())
            progress(size, size);
        co_return metadataReply(sent.value(), path);
    }

    // A resumable upload: start it, then send the chunks; the last one finalises.
    RestCall start;
    start.verb = "POST";
    start.request = QNetworkRequest(QUrl::fromEncoded(target));
    start.request.setRawHeader("X-Goog-Upload-Protocol", "resumable");
    start.request.setRawHeader("X-Goog-Upload-Command", "start");
    start.request.setRawHeader("X-Goog-Upload-Header-Content-Length", QByteArray::number(size));
    start.request.setRawHeader("X-Goog-Upload-Header-Content-Type", contentType.toUtf8());
    start.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    start.body = metadata;
    start.timeout = requestTimeout;
    auto starting = send(std::move(start));
    const FileStoreResult<RestReply> started = co_await starting;
    if (!started)
        co_return started.error();
    if (!started.value().ok())
        co_return replyError(started.value(), path);
    // The start reply carries no object data, just the address that the chunks and queries of this
    // upload go to.
    const QUrl session = QUrl::fromEncoded(started.value().header("X-Goog-Upload-URL"));
    // The session address must lead back to the file store the upload began at.
    const QUrl base(m_options.storageBase());
    // send() attaches the user's token to the chunks too, so an address with another scheme, host
    // or port ends the upload. QUrl::port() gives -1 when no port is written, so an explicit port
    // does not match an absent one.
    if (!session.isValid() || session.scheme() != base.scheme() || session.host() != base.host() ||
        session.port() != base.port())
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store gave no usable upload address for %1.").arg(path));

    // At least one byte, since a chunk of zero would never move the offset on.
    const qint64 chunkBytes = std::max<qint64>(m_chunkBytes, 1);
    // Offsets sent to the server count from 0, while the source may begin elsewhere; first is
    // added to them at each seek.
    const qint64 first = source->pos();
    qint64 offset = 0;
    int resumes = 0;
    RestReply last;
    // With 10 bytes and chunks of 4, the offsets are 0, 4 and 8 and the pieces 4, 4 and 2 bytes
    // long; the last is final because 8 + 2 reaches 10. The second condition lets an empty source
    // through for one empty, final piece.
    while (offset < size || (size == 0 && offset == 0)) {
        // Needed on each pass, because after a resume the offset may differ from where the last
        // read ended.
        if (!source->seek(first + offset))
            co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read the bytes for %1.").arg(path));
        const QByteArray chunk = source->read(std::min(chunkBytes, size - offset));
        if (chunk.size() != std::min(chunkBytes, size - offset))
            co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("Cannot read the bytes for %1.").arg(path));
        const bool final = offset + chunk.size() >= size;
        RestCall piece;
        piece.verb = "POST";
        piece.request = QNetworkRequest(session);
        piece.request.setRawHeader("X-Goog-Upload-Protocol", "resumable");
        piece.request.setRawHeader("X-Goog-Upload-Command", final ? "upload, finalize" : "upload");
        piece.request.setRawHeader("X-Goog-Upload-Offset", QByteArray::number(offset));
        piece.request.setHeader(QNetworkRequest::ContentTypeHeader, octetStream.toUtf8());
        piece.body = chunk;
        piece.timeout = transferTimeout;
        auto sending = send(std::move(piece));
        const FileStoreResult<RestReply> sent = co_await sending;
        if (!sent)
            co_return sent.error();
        const int status = sent.value().status;
        // No answer or a server error leaves open how much of the chunk arrived, so it is not
        // simply sent again. The count of resumes covers the whole upload, not a single chunk.
        // Other failures, such as 403, are final at once.
        if ((status == 0 || status >= 500) && resumes < uploadResumes) {
            // Ask the server how much it holds and go on from there.
            ++resumes;
            RestCall query;
            query.verb = "POST";
            query.request = QNetworkRequest(session);
            query.request.setRawHeader("X-Goog-Upload-Protocol", "resumable");
            query.request.setRawHeader("X-Goog-Upload-Command", "query");
            query.timeout = requestTimeout;
            auto querying = send(std::move(query));
            const FileStoreResult<RestReply> asked = co_await querying;
            bool known = false;
            const qint64 held = asked && asked.value().ok()
                                    ? asked.value().header("X-Goog-Upload-Size-Received").toLongLong(&known)
                                    : 0;
            // A count outside 0 to size is not believed. If 4 of 10 bytes were confirmed and the
            // server holds 6, the next piece starts at 6. It may also hold less than was sent, so
            // progress can report a smaller number than before.
            if (known && held >= 0 && held <= size) {
                offset = held;
                if (progress)
                    progress(offset, size);
                continue;
            }
        }
        // Also reached when the resumes are used up or the query gave no usable count; the error
        // is then that of the failed piece, not of the query.
        if (!sent.value().ok())
            co_return replyError(sent.value(), path);
        offset += chunk.size();
        // The reply to the finalising piece describes the stored object and is what
        // metadataReply() reads after the loop.
        last = sent.value();
        if (progress)
            progress(offset, size);
        if (final)
            break;
    }
    co_return metadataReply(last, path);
}

// The object's address without "alt=media", which answers with JSON. The raw reply is returned
// because getDownloadUrl() needs a field that FileMetadata is not given here.
QCoro::Task<FileStoreResult<RestReply>> CloudFileStore::describeObject(QString path)
{
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    auto sending = sendChecked("GET", objectUrl(path).toUtf8(), path);
    co_return co_await sending;
}

QCoro::Task<FileStoreResult<FileMetadata>> CloudFileStore::getMetadata(QString path)
{
    auto describing = describeObject(path);
    const FileStoreResult<RestReply> sent = co_await describing;
    if (!sent)
        co_return sent.error();
    co_return metadataReply(sent.value(), path);
}

QCoro::Task<FileStoreResult<QString>> CloudFileStore::getDownloadUrl(QString path)
{
    auto describing = describeObject(path);
    const FileStoreResult<RestReply> sent = co_await describing;
    if (!sent)
        co_return sent.error();
    const std::optional<Json> body = platform::parseJsonText(sent.value().body);
    // The field may list several tokens parted by commas; the first is taken, so "abc,def" gives
    // "abc". An object without one is an error, as no address could be built from it.
    const QString token = body ? stringField(*body, "downloadTokens").section(QLatin1Char(','), 0, 0).trimmed() : QString();
    if (token.isEmpty())
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("The object %1 has no download token.").arg(path));
    co_return objectUrl(path) + QStringLiteral("?alt=media&token=") + QString::fromUtf8(QUrl::toPercentEncoding(token));
}

// Returns one page of a folder's direct content. With the delimiter "/", names that go on past
// another slash are not listed as items but grouped under prefixes, which are the subfolders.
QCoro::Task<FileStoreResult<FileListPage>> CloudFileStore::list(QString folderPath, int maxResults, QString pageToken)
{
    const files::FolderBase folder = files::folderBaseOf(folderPath);
    if (folder.problem)
        co_return failure(FileStoreErrorCode::InvalidArgument, *folder.problem);
    if (const auto problem = files::pageSizeProblem(maxResults, FileStore::maxListResults))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    QUrlQuery query;
    // Values are encoded by hand because QUrlQuery leaves a plus sign as it is, and servers
    // commonly read that as a space: "a+b" must go out as "a%2Bb".
    const auto add = [&query](const QString& key, const QString& value) {
        query.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("prefix"), folder.base);
    add(QStringLiteral("delimiter"), QStringLiteral("/"));
    add(QStringLiteral("maxResults"), QString::number(maxResults));
    if (!pageToken.isEmpty())
        add(QStringLiteral("pageToken"), pageToken);
    // For messages alone: "photos/" becomes "photos". The lower bound of 0 keeps an empty base
    // empty.
    const QString folderName = folder.base.left(std::max<qsizetype>(folder.base.size() - 1, 0));
    auto sending = sendChecked("GET", bucketUrl().toUtf8() + '?' + query.toString(QUrl::FullyEncoded).toUtf8(), folderName);
    const FileStoreResult<RestReply> sent = co_await sending;
    if (!sent)
        co_return sent.error();
    const std::optional<Json> body = platform::parseJsonText(sent.value().body);
    if (!body || !body->is_object())
        co_return failure(FileStoreErrorCode::Unknown, QStringLiteral("The file store's listing of %1 is not readable.")
                                                           .arg(folderName.isEmpty() ? QStringLiteral("the top folder") : folderName));
    FileListPage page;
    // A missing list is no error: an empty folder gives a page without items. Entries without a
    // name are skipped.
    if (const auto items = body->find("items"); items != body->end() && items->is_array())
        for (const Json& item : *items)
            if (const QString name = stringField(item, "name"); !name.isEmpty())
                page.items.append(name);
    if (const auto prefixes = body->find("prefixes"); prefixes != body->end() && prefixes->is_array())
        for (const Json& prefix : *prefixes)
            if (prefix.is_string()) {
                // The server's prefixes end with the delimiter; "photos/2024/" is returned as
                // "photos/2024".
                QString name = QString::fromStdString(prefix.get<std::string>());
                if (name.endsWith(QLatin1Char('/')))
                    name.chop(1);
                page.prefixes.append(name);
            }
    page.nextPageToken = stringField(*body, "nextPageToken");
    co_return page;
}

// Deleting an object that does not exist is not a success: the 404 comes back as ObjectNotFound,
// and a caller that does not mind must allow for that code.
QCoro::Task<FileStoreResult<void>> CloudFileStore::deleteObject(QString path)
{
    if (const auto problem = files::objectPathProblem(path))
        co_return failure(FileStoreErrorCode::InvalidArgument, *problem);
    auto sending = sendChecked("DELETE", objectUrl(path).toUtf8(), path);
    const FileStoreResult<RestReply> sent = co_await sending;
    if (!sent)
        co_return sent.error();
    co_return FileStoreResult<void>();
}

} // namespace orvane::platform::firebase::rest
