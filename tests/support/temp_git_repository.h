#pragma once
// A git repository in a temporary folder, removed with the builder. Git runs
// with no user or system settings while the builder lives (so a developer's
// own settings change nothing), on branch "main", with a fixed identity.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class TempGitRepository {
public:
    // `init` false: an empty temporary folder that is no repository.
    explicit TempGitRepository(bool init = true);
    ~TempGitRepository();
    TempGitRepository(const TempGitRepository&) = delete;
    TempGitRepository& operator=(const TempGitRepository&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }

    TempGitRepository& write(const QString& relative, const QByteArray& bytes = "x\n");
    TempGitRepository& remove(const QString& relative);
    // Stages everything and commits; answers the new commit id.
    QString commit(const QString& message = QStringLiteral("save"));
    // Runs git in the repository; fails the test unless it exits with 0.
    QString git(const QStringList& args) const;
    QString head() const { return git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed(); }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_globalBefore;
    std::optional<QByteArray> m_noSystemBefore;
};
