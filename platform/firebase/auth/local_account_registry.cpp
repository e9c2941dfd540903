/*
 * Mirrors one JSON file of accounts and token hashes in memory and brings the two together on each
 * call. Reads first call reloadIfChanged, which parses the file again only when its time or size
 * differs from what was remembered. Changes are lambdas handed to State::mutate, which locks,
 * reloads, runs the lambda on the fresh lists and writes the whole file back. Inside State an
 * empty string means success and other text is the error, which the public methods wrap in a
 * LocalResult. Pointers into the lists end with the next load, so results are copied out inside
 * the lambda.
 */
#include "firebase/auth/local_account_registry.h"
#include "firebase/common/mail_outbox.h"
#include "firebase/common/private_files.h"
#include "orvane/platform/json_value.h"

#include "orvane/platform/firebase/store_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace orvane::platform::firebase {

using Json = nlohmann::ordered_json;

namespace {

// In milliseconds. A changing call blocks its thread for up to this long while another process
// holds the lock file.
constexpr int lockWaitMs = 5000;
constexpr int uidLength = 28;

// The value stored under a token's hash; the token itself is deliberately not part of it.
struct TokenRecord {
    QString uid;
    QDateTime expiresAt;
};

// A missing key and a value of another type both give an empty string instead of an exception;
// load() then decides by emptiness whether an entry can be kept.
QString fromJson(const Json& value, const char* key)
{
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Both signIn and accountByEmail pass their input through here, because stored addresses are
// compared with a plain ==.
QString normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

// Draws 28 characters from 62, about 166 bits; signIn still checks the result against the existing
// accounts.
QString randomUid()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    uid.reserve(uidLength);
    // sizeof counts the terminating NUL too: 63 - 1 = 62, so bounded() yields the indexes 0 to 61.
    for (int i = 0; i < uidLength; ++i)
        uid.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    return uid;
}

// The text is 43 characters long: 32 bytes make 44 in Base64, and the one trailing "=" is left
// off.
QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the whole uninitialized
    // buffer.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// issueIdToken stores under this hash and verify looks up by it, so a change to the digest or its
// hex form makes every stored token unknown.
QString tokenHash(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Must stay readable by the Qt::ISODateWithMs parsing in load(). An invalid time gives an empty
// string, which load() reads back as invalid.
QString isoTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

// The const methods of the registry can still reload, since constness does not pass through the
// pointer to this struct. The members carry no mutex, so a registry object is for one thread at a
// time; the lock file orders writes.
struct LocalAccountRegistry::State {
    QString folder;
    std::shared_ptr<platform::firebase::StoreClock> clock;
    // What was last read from (or written to) the file, and the file's signature then.
    QList<LocalAccount> accounts;
    QHash<QString, TokenRecord> tokens; // by token hash
    // Empty after a good load or when there is no file. While it is set both lists are empty,
    // mutate refuses to run and verify passes the text on.
    QString loadError;
    QDateTime loadedModified;
    // -1 stands for "no file", which keeps that case apart from an existing file of 0 bytes.
    qint64 loadedSize = -1;
    bool loaded = false;

    QString path() const { return QDir(folder).filePath(LocalAccountRegistry::fileName); }
    // A write that failed because the disk is full says so: the reader must
    // not take it for a lock held by someone else.
    QString cannotWrite(const QString& file) const
    {
        return diskIsFull(folder) ? QStringLiteral("the disk is full: cannot write ") + file
                                  : QStringLiteral("cannot write ") + file;
    }
    QDateTime now() const { return clock->nowUtc().toUTC(); }

    // With no file the signature is a null time and -1, so repeated reads parse nothing; once
    // another process creates the file the size differs and load() runs. A failed load records its
    // signature too, so a broken file is not parsed again until it changes.
    void reloadIfChanged()
    {
        const QFileInfo info(path());
        const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
        const qint64 size = info.exists() ? info.size() : -1;
        if (loaded && modified == loadedModified && size == loadedSize)
            return;
        load();
    }

    void load()
    {
        // Everything is reset first, so each early return below leaves empty lists and not a mix
        // of old and new records.
        loaded = true;
        accounts.clear();
        tokens.clear();
        loadError.clear();
        QFile file(path());
        const QFileInfo info(file);
        // Taken before the content is read: if the file is replaced in between, the remembered
        // signature is the older one and the next read loads again.
        loadedModified = info.exists() ? info.lastModified() : QDateTime();
        loadedSize = info.exists() ? info.size() : -1;
        // No file yet is a normal start with no accounts, not an error, so mutate may go on and
        // create it.
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly)) {
            loadError = QStringLiteral("cannot read ") + file.fileName();
            return;
        }
        const QByteArray text = file.readAll();
        // A parse failure becomes JSON null, so the object check below catches broken text and a
        // wrong top-level type alike.
        const Json root = platform::parseJsonText(text).value_or(nullptr);
        if (!root.is_object()) {
            loadError = QStringLiteral("malformed accounts file ") + file.fileName();
            return;
        }
        // A missing list counts as empty, and unusable entries are skipped without an error.
        // write() stores only what is held in memory, so whatever is skipped here leaves the file
        // with the next change. A new field needs a line both here and in write().
        if (const auto list = root.find("accounts"); list != root.end() && list->is_array()) {
            for (const Json& item : *list) {
                if (!item.is_object())
                    continue;
                LocalAccount account;
                account.uid = fromJson(item, "uid");
                account.email = fromJson(item, "email");
                account.displayName = fromJson(item, "displayName");
                account.photoUrl = fromJson(item, "photoUrl");
                // Text that does not parse gives an invalid time; the account is kept all the
                // same, and users of the field check isValid().
                account.createdAt = QDateTime::fromString(fromJson(item, "createdAt"), Qt::ISODateWithMs);
                if (const auto providers = item.find("providers"); providers != item.end() && providers->is_array())
                    for (const Json& p : *providers)
                        if (p.is_string())
                            account.providers << QString::fromStdString(p.get<std::string>());
                if (!account.uid.isEmpty())
                    accounts.append(account);
            }
        }
        if (const auto list = root.find("idTokens"); list != root.end() && list->is_array()) {
            for (const Json& item : *list) {
                if (!item.is_object())
                    continue;
                const QString hash = fromJson(item, "hash");
                TokenRecord record{fromJson(item, "uid"),
                                   QDateTime::fromString(fromJson(item, "expiresAt"), Qt::ISODateWithMs)};
                // A record needs all three parts: the hash to be found by, the uid to stand for
                // and an expiry to compare with.
                if (!hash.isEmpty() && !record.uid.isEmpty() && record.expiresAt.isValid())
                    tokens.insert(hash, record);
            }
        }
    }

    // Writes both lists as they stand in memory; mutate calls it with the lock held. Returns an
    // empty string on success.
    QString write()
    {
        const QDateTime current = now();
        for (auto it = tokens.begin(); it != tokens.end();) {
            // The same boundary as in verify: a token is over at the very instant of its expiry.
            // erase() hands back the next iterator, so the loop steps forward only when nothing
            // was removed.
            if (it->expiresAt <= current)
                it = tokens.erase(it);
            else
                ++it;
        }
        Json root = Json::object();
        Json list = Json::array();
        for (const LocalAccount& account : accounts) {
            Json providers = Json::array();
            for (const QString& p : account.providers)
                providers.push_back(p.toStdString());
            list.push_back(Json{{"uid", account.uid.toStdString()},
                                {"email", account.email.toStdString()},
                                {"displayName", account.displayName.toStdString()},
                                {"photoUrl", account.photoUrl.toStdString()},
                                {"providers", providers},
                                {"createdAt", isoTime(account.createdAt).toStdString()}});
        }
        root["accounts"] = list;
        Json tokenList = Json::array();
        for (auto it = tokens.begin(); it != tokens.end(); ++it)
            tokenList.push_back(Json{{"hash", it.key().toStdString()},
                                     {"uid", it->uid.toStdString()},
                                     {"expiresAt", isoTime(it->expiresAt).toStdString()}});
        root["idTokens"] = tokenList;

        // QSaveFile writes to a temporary file and puts it in place at commit(), so readers see
        // the old content or the new, never half of it. Leaving before commit() keeps the old
        // file.
        QSaveFile file(path());
        if (!file.open(QIODevice::WriteOnly))
            return cannotWrite(path());
        // Done before any content goes into the file.
        makeOwnerOnly(file);
        const std::string text = root.dump(2);
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
            return cannotWrite(path());
        const QFileInfo info(path());
        // Remembers the signature of our own write, so the next read does not parse it again. The
        // lock is still held here, so no other registry can write in between.
        loadedModified = info.lastModified();
        loadedSize = info.size();
        return {};
    }

    // Runs `change` on freshly read state under the lock file and writes the
    // result; a change answering an error text writes nothing.
    QString mutate(const std::function<QString()>& change)
    {
        // Comes before the lock, because the lock file lies in this folder.
        if (!ensurePrivateFolder(folder))
            return QStringLiteral("cannot create ") + folder;
        // Released by its destructor on every return path, thus only after the write and any
        // reload are done.
        QLockFile lock(path() + QStringLiteral(".lock"));
        if (!lock.tryLock(lockWaitMs)) {
            // A lock file that cannot be written (a full disk) is not someone else's lock.
            if (lock.error() == QLockFile::PermissionError || lock.error() == QLockFile::UnknownError)
                return cannotWrite(path() + QStringLiteral(".lock"));
            return QStringLiteral("accounts file is locked");
        }
        // QLockFile removes its file when unlocking, so the permissions have to be set again after
        // each successful lock.
        QFile::setPermissions(path() + QStringLiteral(".lock"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Loads without looking at the signature: the change must start from what the file holds
        // now, or it would overwrite another process's work.
        load();
        // The lists are empty after a failed load; going on would replace the broken file with
        // almost nothing.
        if (!loadError.isEmpty())
            return loadError;
        const QString refused = change();
        if (!refused.isEmpty()) {
            // The lambda may have edited the lists before refusing, so they are taken from the
            // file again.
            load();
            return refused;
        }
        const QString failed = write();
        // Memory already holds the change that did not reach the disk; reloading brings the two
        // back into step.
        if (!failed.isEmpty())
            load();
        return failed;
    }

    // The pointer is into `accounts` and ends with the next load or append. Null means no such
    // uid.
    LocalAccount* find(const QString& uid)
    {
        for (LocalAccount& account : accounts)
            if (account.uid == uid)
                return &account;
        return nullptr;
    }
};

// Touches no file; the first call that needs the accounts reads them.
LocalAccountRegistry::LocalAccountRegistry(QString folder, std::shared_ptr<platform::firebase::StoreClock> clock)
    : d(std::make_unique<State>())
{
    d->folder = std::move(folder);
    d->clock = clock ? std::move(clock) : platform::firebase::systemStoreClock();
}

// Defined here because State is complete only in this file, and unique_ptr needs the full type to
// delete it.
LocalAccountRegistry::~LocalAccountRegistry() = default;

// The three lookups have no way to report a load error: an unreadable file looks like one without
// accounts. The returned list is an implicitly shared copy, so later reloads do not alter it.
QList<LocalAccount> LocalAccountRegistry::accounts() const
{
    d->reloadIfChanged();
    return d->accounts;
}

std::optional<LocalAccount> LocalAccountRegistry::account(const QString& uid) const
{
    d->reloadIfChanged();
    if (const LocalAccount* found = d->find(uid))
        return *found;
    return std::nullopt;
}

std::optional<LocalAccount> LocalAccountRegistry::accountByEmail(const QString& email) const
{
    d->reloadIfChanged();
    const QString wanted = normalizedEmail(email);
    for (const LocalAccount& account : d->accounts)
        if (account.email == wanted)
            return account;
    return std::nullopt;
}

LocalResult<LocalAccount> LocalAccountRegistry::signIn(const QString& email, const QString& displayName,
                                                       const QString& photoUrl, const QString& provider)
{
    const QString address = normalizedEmail(email);
    // The outbox's rule: an account is only ever made for an address mail can go to.
    if (!MailOutbox::isMailAddress(address))
        return LocalResult<LocalAccount>::failure(QStringLiteral("invalid e-mail address"));
    LocalAccount result;
    const QString error = d->mutate([&]() -> QString {
        LocalAccount* account = nullptr;
        for (LocalAccount& candidate : d->accounts)
            if (candidate.email == address)
                account = &candidate;
        if (!account) {
            LocalAccount created;
            // Draws again until the uid is free, so that an account cannot take over another's
            // uid.
            do
                created.uid = randomUid();
            while (d->find(created.uid));
            created.email = address;
            created.createdAt = d->now();
            d->accounts.append(created);
            // Taken from the list after the append, which may move its elements; `created` itself
            // is only a local copy.
            account = &d->accounts.last();
        }
        // Blank input leaves the stored value alone. LocalGoogleSignIn relies on this when it
        // passes no photo.
        if (!displayName.trimmed().isEmpty())
            account->displayName = displayName.trimmed();
        if (!photoUrl.trimmed().isEmpty())
            account->photoUrl = photoUrl.trimmed();
        const QString providerId = provider.trimmed();
        // Each provider is listed once: a second sign-in with "google.com" adds nothing.
        if (!providerId.isEmpty() && !account->providers.contains(providerId))
            account->providers.append(providerId);
        result = *account;
        return {};
    });
    if (!error.isEmpty())
        return LocalResult<LocalAccount>::failure(error);
    return LocalResult<LocalAccount>::success(result);
}

// Unlike signIn, this overwrites both fields even with blanks, so a caller changing one must pass
// the current value of the other.
LocalResult<LocalAccount> LocalAccountRegistry::updateProfile(const QString& uid, const QString& displayName,
                                                              const QString& photoUrl)
{
    LocalAccount result;
    const QString error = d->mutate([&]() -> QString {
        LocalAccount* account = d->find(uid);
        if (!account)
            return QStringLiteral("no such account");
        account->displayName = displayName.trimmed();
        account->photoUrl = photoUrl.trimmed();
        result = *account;
        return {};
    });
    if (!error.isEmpty())
        return LocalResult<LocalAccount>::failure(error);
    return LocalResult<LocalAccount>::success(result);
}

// Earlier tokens of the account stay valid; each call adds one more. The readable token leaves
// only through `issued`, while the map gets its hash.
LocalResult<IssuedIdToken> LocalAccountRegistry::issueIdToken(const QString& uid)
{
    IssuedIdToken issued;
    const QString error = d->mutate([&]() -> QString {
        if (!d->find(uid))
            return QStringLiteral("no such account");
        issued.token = randomToken();
        // With a lifetime of 3600 seconds, a token issued at 10:00:00 expires at 11:00:00.
        issued.expiresAt = d->now().addSecs(idTokenLifetime.count());
        d->tokens.insert(tokenHash(issued.token), TokenRecord{uid, issued.expiresAt});
        return {};
    });
    if (!error.isEmpty())
        return LocalResult<IssuedIdToken>::failure(error);
    return LocalResult<IssuedIdToken>::success(issued);
}

LocalResult<QString> LocalAccountRegistry::verify(const QString& token) const
{
    if (token.trimmed().isEmpty())
        return LocalResult<QString>::failure(QStringLiteral("missing ID token"));
    // Also picks up tokens issued or revoked by other processes; no lock is taken for reading.
    d->reloadIfChanged();
    // Checked before the lookup, which would otherwise blame the token for an unreadable file.
    if (!d->loadError.isEmpty())
        return LocalResult<QString>::failure(d->loadError);
    const auto it = d->tokens.constFind(tokenHash(token));
    if (it == d->tokens.constEnd())
        return LocalResult<QString>::failure(QStringLiteral("unknown ID token"));
    // Still needed although write() drops expired tokens, since that happens only when something
    // is changed.
    if (it->expiresAt <= d->now())
        return LocalResult<QString>::failure(QStringLiteral("expired ID token"));
    // Token records are not tied to the account list, so one can outlast its account in the file.
    if (!d->find(it->uid))
        return LocalResult<QString>::failure(QStringLiteral("account no longer exists"));
    return LocalResult<QString>::success(it->uid);
}

// Succeeds for a uid without tokens or without an account as well; the file is written again in
// either case.
LocalResult<bool> LocalAccountRegistry::revokeIdTokens(const QString& uid)
{
    const QString error = d->mutate([&]() -> QString {
        for (auto it = d->tokens.begin(); it != d->tokens.end();) {
            if (it->uid == uid)
                it = d->tokens.erase(it);
            else
                ++it;
        }
        return {};
    });
    if (!error.isEmpty())
        return LocalResult<bool>::failure(error);
    return LocalResult<bool>::success(true);
}

} // namespace orvane::platform::firebase
