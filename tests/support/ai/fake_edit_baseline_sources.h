/*
 * Synced, disk and git HEAD lookups turn a missing key into nullopt, so a caller can tell an
 * absent file from an empty one, while an unknown in-memory path gives a null QString. Paths match
 * exactly as given. Persisting fills a separate map that the read methods do not consult.
 */
#pragma once
// Edit baseline sources a test fills by hand; it counts the disk reads so a
// test can tell that none happened.

#include "controller/ai_assistant_controller/context/ai_edit_baseline_sources.h"

#include <QHash>

class FakeEditBaselineSources final : public AiEditBaselineSources {
public:
    std::optional<QString> root;
    FileBaselines review;
    QHash<QString, QString> synced;
    QHash<QString, QString> inMemory;
    QHash<QString, QString> disk;
    QHash<QString, QString> gitHead;
    QHash<QString, FileBaselines> persisted;
    int diskReads = 0;

    std::optional<QString> projectRoot() override { return root; }
    FileBaselines reviewBaselines() override { return review; }
    std::optional<QString> syncedCleanContent(const QString& path) override
    {
        return synced.contains(path) ? std::optional(synced.value(path)) : std::nullopt;
    }
    QString contentForPath(const QString& path) override { return inMemory.value(path); }
    QStringList projectFilePaths() override { return inMemory.keys(); }
    std::optional<QString> diskText(const QString&, const QString& path) override
    {
        // Counted before the lookup, so a read of an absent file counts too.
        ++diskReads;
        return disk.contains(path) ? std::optional(disk.value(path)) : std::nullopt;
    }
    std::optional<QString> gitHeadText(const QString&, const QString& path) override
    {
        return gitHead.contains(path) ? std::optional(gitHead.value(path)) : std::nullopt;
    }
    QCoro::Task<void> persistUserMessageFileBaselines(QString messageId, FileBaselines baselines) override
    {
        // insert replaces an earlier entry, so the last save for a message id wins.
        persisted.insert(messageId, baselines);
        co_return;
    }
};
