#pragma once
// One display line of a line diff, as the diff engine produces it and every diff
// view draws it. Line numbers are 1-based.

#include <QString>

#include <optional>

enum class AiDiffLineType { context, add, remove };

struct AiDiffLine {
    AiDiffLineType type = AiDiffLineType::context;
    // The line without its line break.
    QString text;
    // Absent on added lines and on the hunk separator.
    std::optional<int> oldLineNumber;
    // Absent on removed lines and on the hunk separator.
    std::optional<int> newLineNumber;

    // The separator between two hunks is a context line with this text and no
    // numbers; views recognise it by its text.
    static QString hunkSeparatorText() { return QStringLiteral("\u2026"); }
    static AiDiffLine hunkSeparator() { return AiDiffLine{AiDiffLineType::context, hunkSeparatorText(), {}, {}}; }
    bool isHunkSeparator() const { return type == AiDiffLineType::context && text == hunkSeparatorText(); }

    bool operator==(const AiDiffLine&) const = default;
};
// Held in long lists: moved as bytes when a list grows.
Q_DECLARE_TYPEINFO(AiDiffLine, Q_RELOCATABLE_TYPE);
