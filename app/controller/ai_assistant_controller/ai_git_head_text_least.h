#pragma once
// Least form of a file's text at git HEAD, until the diff baselines of the
// editor's review land: the text is never known yet, so a baseline falls
// through to the empty text (a changed file without earlier text shows as new).

#include <QString>

#include <optional>

class AiGitHeadTextLeast {
public:
    std::optional<QString> headText(const QString&, const QString&) const { return std::nullopt; }
};
