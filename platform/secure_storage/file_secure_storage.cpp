#include "secure_storage/file_secure_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <cstdio>

namespace orvane::secure_storage {

using platform::SecureStorageError;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void fail(const QString& what)
{
    throw SecureStorageError(what.toStdString());
}

} // namespace

FileSecureStorage::FileSecureStorage(QString filePath) : m_filePath(std::move(filePath)) {}

QJsonObject FileSecureStorage::load() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the secure storage file: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("the secure storage file is not a JSON object"));
    return document.object();
}

void FileSecureStorage::save(const QJsonObject& values) const
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("cannot create the folder of the secure storage file"));
    // A temporary file is created owner-only, so the secrets are never readable
    // by others, not even for a moment; the rename replaces the file at once.
    QTemporaryFile temporary(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        fail(QStringLiteral("cannot write the secure storage file: ") + temporary.errorString());
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Compact);
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        fail(QStringLiteral("cannot write the secure storage file: ") + temporary.errorString());
    if (!temporary.setPermissions(kOwnerOnly))
        fail(QStringLiteral("cannot restrict the secure storage file to its owner"));
    temporary.close();
    // rename(2) replaces the old file in one step: a reader sees the old or the new file.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        fail(QStringLiteral("cannot replace the secure storage file"));
    temporary.setAutoRemove(false);
}

QCoro::Task<std::optional<QString>> FileSecureStorage::read(QString key)
{
    const QJsonObject values = load();
    const QJsonValue value = values.value(key);
    if (!value.isString())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> FileSecureStorage::write(QString key, QString value)
{
    QJsonObject values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<void> FileSecureStorage::remove(QString key)
{
    QJsonObject values = load();
    if (!values.contains(key))
        co_return;
    values.remove(key);
    save(values);
}

} // namespace orvane::secure_storage
