#pragma once
// Rebuilds the text before an edit from the text after it and a unified diff of
// the edit (for edits reported only as a diff).

#include <QString>

#include <optional>

class UnifiedDiffApplyHelper {
public:
    // The text before the edit, or nothing when the diff is blank, has no hunk
    // or points outside the text. The diff is trusted: context and added lines
    // are not compared with the text, so the caller checks the result.
    static std::optional<QString> reconstructBefore(const QString& afterText, const QString& diffText);
};
