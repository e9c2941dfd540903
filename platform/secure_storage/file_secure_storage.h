#pragma once
// Secure storage in one JSON file readable and writable by its owner only
// (0600), for machines where no secret service runs. Every write re-reads the
// file (another instance of the application may have written it), then
// replaces it atomically through a new owner-only file in the same folder.
// A file that is not a JSON object is never overwritten: reads and writes fail
// until it is mended or removed.

#include "orvane/platform/secure_storage.h"

#include <QJsonObject>

namespace orvane::secure_storage {

class FileSecureStorage final : public platform::SecureStorage {
public:
    static inline const QString defaultFileName = QStringLiteral("secure_storage.json");

    explicit FileSecureStorage(QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString& filePath() const { return m_filePath; }
    std::optional<QString> keptInFile() const override { return m_filePath; }

private:
    QJsonObject load() const;
    void save(const QJsonObject& values) const;

    QString m_filePath;
};

} // namespace orvane::secure_storage
