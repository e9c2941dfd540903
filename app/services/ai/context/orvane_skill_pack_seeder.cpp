/*
 * Puts the built-in guidance texts into the cloud file store without overwriting documents that
 * are not placeholders. seedLater only parks the store; beginPending starts the run, and ready
 * starts it if need be and then waits, which is how the content loader holds back its cloud reads.
 * The parked store and the running seeding live in one static object shared by these three.
 */
#include "services/ai/context/orvane_skill_pack_seeder.h"

#include "services/ai/context/orvane_skill_tier_catalog.h"

#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"

#include "orvane/platform/firebase/file_store.h"

#include <QDebug>

using orvane::platform::firebase::FileMetadata;
using orvane::platform::firebase::FileStoreErrorCode;
using orvane::platform::firebase::FileStoreResult;

namespace {
// The placeholder documents of earlier versions are a few hundred bytes.
constexpr qint64 standInMaxBytes = 1024;

void warn(const QString& storagePath, const QString& message)
{
    qWarning().noquote() << "OrvaneSkillPackSeeder.seed:" << storagePath << message;
}

// `pending` holds a store whose seeding has not begun, `running` the latest seeding begun.
// `running` is kept after the end, so later callers of ready() wait on that same result.
struct LaterSeeding {
    std::shared_ptr<orvane::platform::firebase::FileStore> pending;
    std::optional<SharedFuture<std::optional<int>>> running;
};

LaterSeeding& laterSeeding()
{
    static LaterSeeding seeding;
    return seeding;
}
} // namespace

QList<OrvaneSkillTierAssetEntry> OrvaneSkillPackSeeder::shippedAssetsFor(const QString& projectTypeId,
                                                                         const QString& skillId)
{
    QList<OrvaneSkillTierAssetEntry> shipped;
    // Leaves out catalog entries without built-in guidance and keeps the catalog's order.
    for (const OrvaneSkillTierAssetEntry& entry : OrvaneSkillTierCatalog::tieredAssetsFor(projectTypeId, skillId))
        if (guidanceFor(entry.assetPath))
            shipped.append(entry);
    return shipped;
}

bool OrvaneSkillPackSeeder::isEarlierStandIn(const QByteArray& text)
{
    // Exactly 1024 bytes is still examined. The size alone proves nothing: a short text must also
    // match one of the two placeholder forms, so a brief real document is kept.
    if (text.size() > standInMaxBytes)
        return false;
    if (text.startsWith("Placeholder template ") && text.contains(" of the built-in "))
        return true;
    return text.startsWith("# ") && text.contains("\n\nPlaceholder document of the built-in ");
}

// Gives the number of documents written, or none at the first store error; what was written before
// that stays. The store is taken by value so that it outlives the suspensions.
QCoro::Task<std::optional<int>> OrvaneSkillPackSeeder::seed(std::shared_ptr<orvane::platform::firebase::FileStore> store)
{
    int written = 0;
    for (const QString& assetPath : OrvaneSkillTierCatalog::allAssetPaths()) {
        const QString storagePath = OrvaneSkillCloudPaths::storagePathForAsset(assetPath);
        const std::optional<QString> guidance = guidanceFor(assetPath);
        // The metadata comes first so that a large document can be skipped by its size without
        // being downloaded.
        QCoro::Task<FileStoreResult<FileMetadata>> looking = store->getMetadata(storagePath);
        const FileStoreResult<FileMetadata> existing = co_await looking;
        // A missing object is the normal case for a first seeding; other errors end the run.
        if (!existing.ok() && existing.error().code != FileStoreErrorCode::ObjectNotFound) {
            warn(storagePath, existing.error().message);
            co_return std::nullopt;
        }
        if (existing.ok()) {
            // A document kept from an earlier version stays unless it is a placeholder.
            if (existing.value().size > standInMaxBytes)
                continue;
            QCoro::Task<FileStoreResult<QByteArray>> reading = store->getData(storagePath, standInMaxBytes);
            const FileStoreResult<QByteArray> stored = co_await reading;
            if (!stored.ok()) {
                warn(storagePath, stored.error().message);
                co_return std::nullopt;
            }
            if (!isEarlierStandIn(stored.value()))
                continue;
            // A placeholder with no guidance to replace it is removed, so readers no longer find
            // it in the store.
            if (!guidance) {
                QCoro::Task<FileStoreResult<void>> deleting = store->deleteObject(storagePath);
                const FileStoreResult<void> deleted = co_await deleting;
                if (!deleted.ok()) {
                    warn(storagePath, deleted.error().message);
                    co_return std::nullopt;
                }
                continue;
            }
        } else if (!guidance) {
            continue;
        }
        // Reached in two cases, both with guidance at hand: nothing is stored yet, or a
        // placeholder is.
        QCoro::Task<FileStoreResult<FileMetadata>> writing =
            store->putData(storagePath, guidance->toUtf8(), QStringLiteral("text/plain; charset=utf-8"), {});
        const FileStoreResult<FileMetadata> put = co_await writing;
        if (!put.ok()) {
            warn(storagePath, put.error().message);
            co_return std::nullopt;
        }
        // Deletions are not counted: one missing document written and one placeholder deleted give
        // 1.
        ++written;
    }
    co_return written;
}

void OrvaneSkillPackSeeder::seedLater(std::shared_ptr<orvane::platform::firebase::FileStore> store)
{
    laterSeeding().pending = std::move(store);
}

void OrvaneSkillPackSeeder::beginPending()
{
    LaterSeeding& seeding = laterSeeding();
    // The exchange empties `pending` before the seeding starts, so a second call finds nothing to
    // begin and one parked store is seeded once.
    if (std::shared_ptr<orvane::platform::firebase::FileStore> store = std::exchange(seeding.pending, nullptr))
        seeding.running = startShared(seed(std::move(store)));
}

QCoro::Task<void> OrvaneSkillPackSeeder::ready()
{
    beginPending();
    // A copy, because the shared object may get another seeding while this coroutine is suspended.
    const std::optional<SharedFuture<std::optional<int>>> running = laterSeeding().running;
    if (!running)
        co_return;
    // The result is not looked at: a seeding that gave up on a store error lets readers go on just
    // like a complete one.
    try {
        auto waiting = running->wait();
        co_await waiting;
    } catch (...) {
        // A seeding that broke off leaves what it wrote; readers take that.
        qWarning().noquote() << "OrvaneSkillPackSeeder.ready:" << ErrorText::of(std::current_exception());
    }
}
