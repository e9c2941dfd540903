#pragma once
// The project search: a literal, case-sensitive search of the project folder
// with rg (every matching line of every file; the git, build-tool,
// build-output and installed-package folders skipped), at most `maxResults`
// matches sorted by path and line. The query reaches rg as one argument after
// "--", never through a shell.

#include "model/ide/find_in_files_match_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

// A failure of the search itself (no folder, no rg, rg's own error); shown as
// "Bad state: " followed by the message.
class FindInFilesFailure : public std::runtime_error {
public:
    explicit FindInFilesFailure(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

class FindInFilesHelper {
public:
    static constexpr int maxResults = 500;
    // rg is stopped after this long.
    static constexpr std::chrono::milliseconds timeLimit{60000};

    // CR LF and lone CR become LF; trimmed; of several lines the first, trimmed.
    static QString normalizeQuery(const QString& text);
    // rg's arguments, in order, for a normalised query.
    static QStringList ripgrepArguments(const QString& query, const QString& projectRoot);
    // One "path:line:column:text" line of rg's output; none when it does not parse.
    static std::optional<FindInFilesMatchModel> parseRipgrepLine(const QString& line, const QString& projectRoot,
                                                                 const QString& rootPrefix);
    // rg's output turned into at most maxResults matches, sorted.
    static QList<FindInFilesMatchModel> parseRipgrepOutput(const QString& output, const QString& projectRoot);
    // Fails with FindInFilesFailure, or with the run's own failure.
    static QCoro::Task<QList<FindInFilesMatchModel>> search(QString projectRoot, QString query);

    FindInFilesHelper() = delete;
};
