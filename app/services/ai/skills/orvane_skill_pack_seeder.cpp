/*
 * Fills the store with the built-in skill pack texts, one catalogue path at a time. For each path
 * seed looks up the stored object, and only where it is absent uploads what textFor answers: the
 * written guidance, else a placeholder built from the path. Stored objects are not overwritten, so
 * a run after a failure carries on with what is still absent.
 */
#include "services/ai/skills/orvane_skill_pack_seeder.h"

#include "services/ai/skills/orvane_skill_tier_catalog.h"

#include "orvane/platform/firebase/file_store.h"

#include <QDebug>

using orvane::platform::firebase::FileMetadata;
using orvane::platform::firebase::FileStoreErrorCode;
using orvane::platform::firebase::FileStoreResult;

QString OrvaneSkillPackSeeder::textFor(const QString& assetPath)
{
    if (std::optional<QString> text = guidanceFor(assetPath))
        return *text;
    const QString relative = OrvaneSkillCloudPaths::localRelativeForAsset(assetPath);
    // For a relative path "a/b/c.md" the pack is "a/b" and the name is "c.md".
    const QString pack = relative.section(QLatin1Char('/'), 0, -2);
    const QString name = relative.section(QLatin1Char('/'), -1);
    if (!assetPath.endsWith(QLatin1String(".md")))
        return QStringLiteral("Placeholder template %1 of the built-in %2 pack.\n").arg(name, pack);
    // One arg call fills both %2 places and leaves percent signs inside the inserted names alone.
    return QStringLiteral("# %1\n\nPlaceholder document of the built-in %2 pack.\n\n"
                          "## Purpose\nStands in for the %2 guidance on this topic until it is written.\n\n"
                          "## Rules\n- Follow the structure the project already has.\n"
                          "- Keep changes small and explain them.\n")
        .arg(name, pack);
}

QCoro::Task<std::optional<int>> OrvaneSkillPackSeeder::seed(std::shared_ptr<orvane::platform::firebase::FileStore> store)
{
    int written = 0;
    for (const QString& assetPath : OrvaneSkillTierCatalog::allAssetPaths()) {
        const QString storagePath = OrvaneSkillCloudPaths::storagePathForAsset(assetPath);
        QCoro::Task<FileStoreResult<FileMetadata>> looking = store->getMetadata(storagePath);
        const FileStoreResult<FileMetadata> existing = co_await looking;
        if (existing.ok())
            continue;
        // Any other error leaves it unknown whether the object exists, so nothing is written for
        // it and the run stops; earlier uploads stay.
        if (existing.error().code != FileStoreErrorCode::ObjectNotFound) {
            qWarning().noquote() << "OrvaneSkillPackSeeder.seed:" << storagePath << existing.error().message;
            co_return std::nullopt;
        }
        QCoro::Task<FileStoreResult<FileMetadata>> writing =
            store->putData(storagePath, textFor(assetPath).toUtf8(), QStringLiteral("text/plain; charset=utf-8"), {});
        const FileStoreResult<FileMetadata> put = co_await writing;
        if (!put.ok()) {
            qWarning().noquote() << "OrvaneSkillPackSeeder.seed:" << storagePath << put.error().message;
            co_return std::nullopt;
        }
        ++written;
    }
    co_return written;
}
