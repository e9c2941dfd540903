#pragma once
// How wide an edit request is, for the prompt-optimisation context: whether
// it asks for a small, surgical change (a comment, a typo, a rename, …), and
// which file it is most likely about. Stateless.

#include <QString>
#include <QStringList>

#include <optional>

class AiEditScopeHelper {
public:
    // The narrow-edit words (comment, typo, rename, small change, …) appear
    // in the trimmed request, letter case ignored.
    static bool isNarrowEditRequest(const QString& request);
    // The active file when the request names it, else the first candidate it
    // names (by its base name, also with "_" as blanks or removed, or by its
    // whole file name); without a match, the active file (or none).
    static std::optional<QString> resolveTargetFilePath(const QStringList& candidates,
                                                        const std::optional<QString>& activeFilePath,
                                                        const QString& request);
};
