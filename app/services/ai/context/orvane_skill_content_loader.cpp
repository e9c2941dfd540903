/*
 * Finds skill texts in several sources and keeps them in a cache keyed by normalised asset path.
 * loadString and preloadAssets both go through loadIntoRam, which tries the cache, then the cloud
 * and the mirror folders in an order set by publish mode, and repeats the round after a pause if
 * nothing turned up. Session and generation guard the cache: clearing it invalidates the
 * generation, and a load that began earlier then returns its text without storing it.
 * loadFromRepoFilesystem stands apart and touches neither cache nor session.
 */
#include "services/ai/context/orvane_skill_content_loader.h"

#include "infra/error/error_text.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

void warnContentLoad(const QString& line)
{
    qCWarning(lcSkills).noquote() << line;
}

// The environment is read on each call, so a change takes effect with the next attempt. Other
// values, such as "true", do not switch the mode on.
bool publishMode()
{
    return qEnvironmentVariable("ORVANE_PUBLISH_TEMPLATES") == QLatin1String("1");
}

// Gives none for malformed bytes instead of putting replacement characters into a skill text.
// Stateless makes a sequence cut off at the end count as an error too, not as a start to be
// continued by a later call.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to QString is what runs the decoding, so hasError() says something only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The path below a mirror root; refuses anything that could leave the root.
QString mirrorRelative(const QString& assetPath)
{
    // The check works on whole path segments: "a/../b" is refused, while "a..b/c" passes. The
    // exception ends the current attempt in loadIntoRam, where it is logged.
    const QString relative = OrvaneSkillCloudPaths::localRelativeForAsset(assetPath);
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
        relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw std::invalid_argument("skill asset path leaves the skill folder: " + assetPath.toStdString());
    return relative;
}

// More lenient than strictUtf8: malformed bytes become replacement characters. A file that cannot
// be opened throws rather than giving none, so the reason reaches the log in loadIntoRam.
std::optional<QString> readUtf8File(const QString& file)
{
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString() + ": " + handle.errorString().toStdString());
    return QString::fromUtf8(handle.readAll());
}

// The folder of the program and up to five of its ancestors.
QStringList programFolders()
{
    QStringList folders;
    // The program's folder is known only once an application object exists; without one the list
    // stays empty and just the current folder is searched.
    const QString start = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (start.isEmpty())
        return folders;
    QDir dir(start);
    // Six rounds give the folder itself and five parents. A program in /a/b yields /a/b, /a and /,
    // then stops at the root.
    for (int i = 0; i < 6; ++i) {
        folders.append(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    return folders;
}

// The first file that exists decides. If it is empty or cannot be read, later candidates are not
// tried.
std::optional<QString> firstExistingFile(const QStringList& candidates)
{
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return readUtf8File(candidate);
    return std::nullopt;
}

std::optional<QString> fromDocumentsMirror(const QString& path)
{
    const std::optional<QString> root = OrvaneSkillContentLoader::documentsSkillsRoot();
    if (!root)
        return std::nullopt;
    const QString file = QDir(*root).filePath(mirrorRelative(path));
    if (!QFileInfo::exists(file))
        return std::nullopt;
    return readUtf8File(file);
}

std::optional<QString> fromRepositoryMirror(const QString& path, bool publish)
{
    // Outside publish mode the checkout is no source, whatever lies near the program.
    if (!publish)
        return std::nullopt;
    const QString relative = mirrorRelative(path);
    QStringList candidates{QDir::current().filePath(QStringLiteral("assets/skills/") + relative)};
    for (const QString& folder : programFolders())
        candidates.append(QDir(folder).filePath(QStringLiteral("assets/skills/") + relative));
    return firstExistingFile(candidates);
}

} // namespace

// m_message reads m_assets.size(), which works because m_assets is declared first and so is
// already filled. Swapping the two fields in the class would break the count. Two missing assets
// after three attempts give "Failed to load 2 Orvane skill asset(s) into RAM after 3 attempt(s)."
OrvaneSkillLoadException::OrvaneSkillLoadException(int attempts, QStringList assets, std::optional<QString> message)
    : std::runtime_error(std::string()), m_assets(std::move(assets)),
      m_message(message ? *message
                        : QStringLiteral("Failed to load %1 Orvane skill asset(s) into RAM after %2 attempt(s).")
                              .arg(m_assets.size())
                              .arg(attempts))
{
    // The base class is constructed before the members, so it starts empty and gets its text here,
    // once toString() can use them. From then on what() carries the message and the asset list.
    static_cast<std::runtime_error&>(*this) = std::runtime_error(toString().toStdString());
}

QString OrvaneSkillLoadException::toString() const
{
    return m_message + QLatin1Char('\n') + m_assets.join(QLatin1Char('\n'));
}

// Handing back the former fetch lets a caller put it back later.
OrvaneSkillContentLoader::CloudFetch OrvaneSkillContentLoader::setCloudFetch(CloudFetch fetch)
{
    return std::exchange(m_cloudFetch, std::move(fetch));
}

std::optional<QString> OrvaneSkillContentLoader::documentsSkillsRoot()
{
    // Without a home folder there is no mirror (never a fallback to a shared folder).
    if (qEnvironmentVariable("HOME").trimmed().isEmpty())
        return std::nullopt;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return QDir(documents).filePath(QStringLiteral("Skills"));
}

bool OrvaneSkillContentLoader::containsAsset(const QString& path) const
{
    // Cache keys are normalised paths, so a lookup has to normalise as well or it would miss texts
    // that are there.
    return m_ram.contains(OrvaneSkillCloudPaths::normalizeAssetPath(path));
}

bool OrvaneSkillContentLoader::hasAllAssets(const QStringList& paths) const
{
    for (const QString& path : paths)
        if (!containsAsset(path))
            return false;
    return true;
}

// A blank key leaves the present session as it is, and binding the same key again keeps the cache.
// The first binding also keeps texts loaded before a session existed; only a change from one key
// to another empties the cache.
void OrvaneSkillContentLoader::bindSession(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || m_sessionKey == trimmed)
        return;
    if (m_sessionKey)
        clearSession();
    m_sessionKey = trimmed;
}

void OrvaneSkillContentLoader::clearSession()
{
    m_ram.clear();
    m_sessionKey.reset();
    // Belongs with the emptying: without it, a load still waiting for the cloud would put the old
    // session's text into the new cache.
    m_generation.invalidate();
}

// Standard exceptions end here as "no text", so a cloud failure lets the caller go on to the next
// source instead of ending its attempt. An object that is missing or has no bytes gives the same
// result without a warning.
QCoro::Task<std::optional<QString>> OrvaneSkillContentLoader::fromCloud(QString path, bool publish)
{
    try {
        const QString storagePath = OrvaneSkillCloudPaths::storagePathForAsset(path);
        // The start writes the built-in packs after its first screen.
        auto seeding = OrvaneSkillPackSeeder::ready();
        co_await seeding;
        // Without a cloud (none handed in) the object is not there.
        std::optional<QByteArray> bytes;
        if (m_cloudFetch) {
            QCoro::Task<std::optional<QByteArray>> fetching = m_cloudFetch(storagePath);
            bytes = co_await fetching;
        }
        if (!bytes || bytes->isEmpty())
            co_return std::nullopt;
        // Malformed text takes the same way out as a failed fetch, through the catch below, so it
        // never reaches the cache.
        std::optional<QString> text = strictUtf8(*bytes);
        if (!text)
            throw std::runtime_error("the object is not UTF-8 text");
        co_return text;
    } catch (const std::exception& error) {
        // In publish mode the cloud is the last resort, and its failure is not logged.
        if (!publish)
            warnContentLoad(QStringLiteral("OrvaneSkillContentLoader: cloud unavailable for ") + path + QStringLiteral(" — ") +
                  ErrorText::of(error));
        co_return std::nullopt;
    }
}

// Expects a normalised path, because it is used as the cache key unchanged. None means that no
// attempt found a text that isn't empty.
QCoro::Task<std::optional<QString>> OrvaneSkillContentLoader::loadIntoRam(QString path)
{
    if (const auto cached = m_ram.constFind(path); cached != m_ram.cend())
        co_return cached.value();
    // Taken before the first suspension, so it names the cache this load began with.
    const quint64 generation = m_generation.current();
    std::optional<QString> lastError;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const bool publish = publishMode();
        try {
            std::optional<QString> text;
            // Publish mode reads the checkout first; otherwise the cloud is the source.
            if (publish) {
                text = fromRepositoryMirror(path, publish);
                if (!text || text->isEmpty())
                    text = fromDocumentsMirror(path);
                if (!text || text->isEmpty()) {
                    QCoro::Task<std::optional<QString>> fetching = fromCloud(path, publish);
                    text = co_await fetching;
                }
            } else {
                QCoro::Task<std::optional<QString>> fetching = fromCloud(path, publish);
                text = co_await fetching;
                if (!text || text->isEmpty())
                    text = fromDocumentsMirror(path);
                if (!text || text->isEmpty())
                    text = fromRepositoryMirror(path, publish);
            }
            // An empty text counts as not found, here as between the sources above, and leads to
            // another attempt.
            if (text && !text->isEmpty()) {
                // A session change meanwhile: the text is not this cache's to keep.
                if (m_generation.isCurrent(generation))
                    m_ram.insert(path, *text);
                co_return text;
            }
        } catch (const std::exception& error) {
            lastError = ErrorText::of(error);
            // The two-text arg() fills %3 and %4 in one pass, so a percent sign in the path is not
            // mistaken for a marker.
            warnContentLoad(QStringLiteral("OrvaneSkillContentLoader: attempt %1/%2 failed for %3 — %4\n")
                      .arg(attempt)
                      .arg(attempts)
                      .arg(path, *lastError));
        }
        // The pause grows with the attempt: 250 ms after the first, 500 ms after the second, none
        // after the third. An asset that is nowhere to be found thus costs at least 750 ms. A
        // round that found nothing waits just like one that threw.
        if (attempt < attempts) {
            QCoro::Task<void> pausing = AppClock::instance().delay(std::chrono::milliseconds(attempt * 250));
            co_await pausing;
        }
    }
    // Written only if some attempt threw; an asset that was simply absent from the sources ends
    // without this line.
    if (lastError)
        warnContentLoad(QStringLiteral("OrvaneSkillContentLoader: giving up on ") + path + QStringLiteral(" — ") + *lastError);
    co_return std::nullopt;
}

QCoro::Task<QString> OrvaneSkillContentLoader::loadString(QString assetPath)
{
    const QString path = OrvaneSkillCloudPaths::normalizeAssetPath(assetPath);
    QCoro::Task<std::optional<QString>> loading = loadIntoRam(path);
    const std::optional<QString> text = co_await loading;
    if (!text)
        throw std::runtime_error(
            ("Orvane skill asset unavailable (not in RAM, cloud, or ~/Documents/Skills): " + path).toStdString());
    co_return *text;
}

QCoro::Task<void> OrvaneSkillContentLoader::preloadAssets(QStringList assetPaths, QString sessionKey)
{
    // Has to come before the cache check and the generation below, since binding another key
    // empties the cache and changes the generation.
    bindSession(sessionKey);
    QStringList wanted;
    // Catches repeats within the request, which the cache cannot show because nothing has been
    // loaded yet. Different spellings with the same normalised path count as one.
    QSet<QString> seen;
    for (const QString& raw : assetPaths) {
        const QString path = OrvaneSkillCloudPaths::normalizeAssetPath(raw);
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        if (!m_ram.contains(path))
            wanted.append(path);
    }
    const quint64 generation = m_generation.current();
    QStringList missing;
    // Forty wanted paths run as groups of 16, 16 and 8, and a group starts only when the one
    // before has finished.
    for (qsizetype start = 0; start < wanted.size(); start += chunkSize) {
        // Another session took over: what is left is not loaded for this one.
        if (!m_generation.isCurrent(generation)) {
            missing.append(wanted.mid(start));
            break;
        }
        const QStringList chunk = wanted.mid(start, chunkSize);
        // QCoro tasks start when they are created, so filling this vector sets the whole group
        // going. The loop after it merely collects results, and index i stands for the same path
        // in both lists.
        std::vector<QCoro::Task<std::optional<QString>>> running;
        running.reserve(size_t(chunk.size()));
        for (const QString& path : chunk)
            running.push_back(loadIntoRam(path));
        for (size_t i = 0; i < running.size(); ++i) {
            const std::optional<QString> text = co_await running[i];
            if (!text)
                missing.append(chunk.at(qsizetype(i)));
        }
    }
    // Thrown after the groups are done, so one missing asset doesn't keep the others out of the
    // cache.
    if (!missing.isEmpty())
        throw OrvaneSkillLoadException(attempts, missing);
}

QCoro::Task<std::optional<QString>> OrvaneSkillContentLoader::loadFromRepoFilesystem(QString path)
{
    const QString normal = OrvaneSkillCloudPaths::normalizeAssetPath(path);
    // Only paths inside a checkout: nothing absolute, nothing climbing out.
    if (normal.isEmpty() || QDir::isAbsolutePath(normal) || normal.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        co_return std::nullopt;
    const bool asset = OrvaneSkillCloudPaths::isSkillAssetPath(normal);
    const QString relative = asset ? normal.mid(OrvaneSkillCloudPaths::assetPrefix.size()) : QString();
    // The order is the priority: the current folder comes before the program's folders, and the
    // path as given before its place under assets/skills/.
    QStringList candidates{QDir::current().filePath(normal)};
    if (asset)
        candidates.append(QDir::current().filePath(QStringLiteral("assets/skills/") + relative));
    for (const QString& folder : programFolders()) {
        candidates.append(QDir(folder).filePath(normal));
        if (asset)
            candidates.append(QDir(folder).filePath(QStringLiteral("assets/skills/") + relative));
    }
    // Unlike the loads into RAM, a file that cannot be read counts as absent here, and nothing is
    // logged.
    try {
        co_return firstExistingFile(candidates);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}
