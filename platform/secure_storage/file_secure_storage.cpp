#include "secure_storage/file_secure_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace orvane::secure_storage {

using platform::SecureStorageError;

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
    // The new content goes to an owner-only temporary file, made so before
    // anything is written to it, which then replaces the file in one step.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        fail(QStringLiteral("cannot write the secure storage file: ") + file.errorString());
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("cannot write the secure storage file: ") + file.errorString());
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
