#pragma once
// Skill asset texts in memory ("RAM") for the open project, fetched from the
// cloud file store ("Skills/…"), the user's Documents/Skills mirror, or, only
// in publish mode (ORVANE_PUBLISH_TEMPLATES exactly "1"), a skill checkout
// near the program. Texts are data: nothing here runs or evaluates them.
//
// The cache belongs to one session (a project id). A load finishing after the
// session changed does not write into the new session's cache. The program
// holds one loader (the skills' runtime, OrvaneSkillRuntime); a test makes its
// own.
//
// UI thread only.

#include "infra/async/generation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

// A preload that left assets missing.
class OrvaneSkillLoadException : public std::runtime_error {
public:
    OrvaneSkillLoadException(int attempts, QStringList assets, std::optional<QString> message = std::nullopt);
    const QStringList& assets() const { return m_assets; }
    const QString& message() const { return m_message; }
    // The message, a line break, the asset paths one per line.
    QString toString() const;

private:
    QStringList m_assets;
    QString m_message;
};

class OrvaneSkillContentLoader {
public:
    static constexpr int attempts = 3;
    static constexpr int chunkSize = 16;
    static inline const QString publishVariable = QStringLiteral("ORVANE_PUBLISH_TEMPLATES");

    OrvaneSkillContentLoader() = default;
    OrvaneSkillContentLoader(const OrvaneSkillContentLoader&) = delete;
    OrvaneSkillContentLoader& operator=(const OrvaneSkillContentLoader&) = delete;

    // Fetches the bytes of a cloud object, or none; may throw.
    using CloudFetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString storagePath)>;
    // How cloud objects are fetched: the program's start hands in the
    // application's cloud file store, tests their own. Empty: no cloud.
    // Gives the fetch it replaces.
    CloudFetch setCloudFetch(CloudFetch fetch);

    // The asset's text from RAM, else loaded into RAM; throws std::runtime_error
    // "Orvane skill asset unavailable (…): <path>" when no source has it.
    QCoro::Task<QString> loadString(QString assetPath);
    // Loads every path not yet in RAM, 16 at a time; throws
    // OrvaneSkillLoadException listing what stayed missing.
    QCoro::Task<void> preloadAssets(QStringList assetPaths, QString sessionKey);

    bool containsAsset(const QString& path) const;
    bool hasAllAssets(const QStringList& paths) const;
    int ramCount() const { return int(m_ram.size()); }

    void bindSession(const QString& key);
    void clearSession();
    std::optional<QString> sessionKey() const { return m_sessionKey; }
    // Changes whenever the cache is emptied; loads compare it before storing.
    quint64 generation() const { return m_generation.current(); }

    // Reads an asset from a source checkout (current folder, then the program's
    // folder and five ancestors); no RAM involved.
    static QCoro::Task<std::optional<QString>> loadFromRepoFilesystem(QString path);
    // The Documents/Skills mirror folder; none without a home folder.
    static std::optional<QString> documentsSkillsRoot();

private:
    QCoro::Task<std::optional<QString>> loadIntoRam(QString path);
    QCoro::Task<std::optional<QString>> fromCloud(QString path, bool publish);

    QHash<QString, QString> m_ram;
    std::optional<QString> m_sessionKey;
    Generation m_generation;
    CloudFetch m_cloudFetch;
};
