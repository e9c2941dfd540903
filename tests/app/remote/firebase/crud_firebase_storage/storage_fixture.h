#pragma once
// CRUDFirebaseStorage over a local file store in a temporary folder, acting
// with service rights through a wrapper that records what reaches the store
// and can answer listings from a script. The error log goes to the document
// store of CrudFixture, whose manual clock and console capture apply too.

#include "app/remote/firebase/crud_firestore/crud_fixture.h"
#include "firebase/files/local_file_backend.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"

#include <QElapsedTimer>

namespace storage_test {

using namespace crud_test;

class RecordingFileStore final : public FileStore {
public:
    explicit RecordingFileStore(std::shared_ptr<FileStore> inner) : m_inner(std::move(inner)) {}

    QStringList reads;  // paths of getData and writeToFile, in call order
    QStringList listed; // folders of list calls, in call order
    // Folder -> pages answered instead of the store's (page i has token "i").
    QHash<QString, QList<FileListPage>> scriptedPages;

    ActingUser actingUser() const override { return m_inner->actingUser(); }
    QCoro::Task<FileStoreResult<QByteArray>> getData(QString path, qint64 maxBytes) override
    {
        reads << path;
        return m_inner->getData(path, maxBytes);
    }
    QCoro::Task<FileStoreResult<qint64>> writeToFile(QString path, QString file, qint64 maxBytes) override
    {
        reads << path;
        return m_inner->writeToFile(path, file, maxBytes);
    }
    QCoro::Task<FileStoreResult<FileMetadata>> putData(QString path, QByteArray data, QString contentType,
                                                       QMap<QString, QString> metadata) override
    {
        return m_inner->putData(path, data, contentType, metadata);
    }
    QStringList putFiles; // local files of putFile calls, in call order
    QCoro::Task<FileStoreResult<FileMetadata>> putFile(QString path, QString file, QString contentType,
                                                       QMap<QString, QString> metadata) override
    {
        putFiles << file;
        return m_inner->putFile(path, file, contentType, metadata);
    }
    QCoro::Task<FileStoreResult<FileMetadata>> getMetadata(QString path) override
    {
        return m_inner->getMetadata(path);
    }
    QCoro::Task<FileStoreResult<QString>> getDownloadUrl(QString path) override
    {
        return m_inner->getDownloadUrl(path);
    }
    QCoro::Task<FileStoreResult<FileListPage>> list(QString folder, int maxResults, QString token) override
    {
        listed << folder;
        if (scriptedPages.contains(folder))
            return scripted(scriptedPages.value(folder).value(token.isEmpty() ? 0 : token.toInt()));
        return m_inner->list(folder, maxResults, token);
    }
    QCoro::Task<FileStoreResult<void>> deleteObject(QString path) override { return m_inner->deleteObject(path); }

private:
    static QCoro::Task<FileStoreResult<FileListPage>> scripted(FileListPage page) { co_return page; }
    std::shared_ptr<FileStore> m_inner;
};

class StorageFixture : public CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        auto opened = LocalFileBackend::open(dir.filePath(QStringLiteral("files")), appStoreClock());
        ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
        files = opened.value();
        files->setDownloadBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        serviceFiles = files->storeActingAs(ActingUser::service());
        recordingFiles = std::make_shared<RecordingFileStore>(serviceFiles);
        orvane::platform::PluginRegistry::instance().registerService<FileStore>(recordingFiles);
    }

    void TearDown() override
    {
        // Nothing may be left running into the next test.
        EXPECT_EQ(m_storage.downloadsInFlight(), 0);
        EXPECT_EQ(m_storage.listingsInFlight(), 0);
        orvane::platform::PluginRegistry::instance().unregisterService<FileStore>();
        CrudFixture::TearDown();
    }

    void putObject(const QString& path, const QByteArray& bytes)
    {
        auto stored = runTask(serviceFiles->putData(path, bytes, QString(), {}));
        ASSERT_TRUE(stored.ok()) << qPrintable(stored.error().toString());
    }

    bool objectExists(const QString& path) { return runTask(serviceFiles->getMetadata(path)).ok(); }

    // Error-log records written so far.
    QList<QVariantMap> errorRecords()
    {
        auto result = runTask(service->runQuery(Query(QStringLiteral("Errors"))));
        EXPECT_TRUE(result.ok());
        QList<QVariantMap> out;
        if (result)
            for (const DocumentSnapshot& document : result.value().documents)
                out << document.data;
        return out;
    }
    QStringList reportedDescriptions()
    {
        QStringList out;
        for (const QVariantMap& record : errorRecords())
            out << record.value(QStringLiteral("errorDescription")).toString();
        return out;
    }

    // Processes events until `done` holds: for work on worker threads, which
    // the manual clock does not drive.
    template <class Done>
    static void settle(Done done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    CRUDFirebaseStorage& storage() { return m_storage; }

    std::shared_ptr<LocalFileBackend> files;
    std::shared_ptr<FileStore> serviceFiles;
    std::shared_ptr<RecordingFileStore> recordingFiles;

private:
    CRUDFirebaseStorage m_storage{errorLog};
};

} // namespace storage_test
