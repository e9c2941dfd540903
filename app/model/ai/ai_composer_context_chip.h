#pragma once
// A piece of context attached to the composer (a file, folder, page or
// project), carried in the live composer draft and in each chat's stored
// draft. Stand-in with the chip's data only: making chips, their context
// tokens, labels and icons come with the composer's chips.

#include <QString>

#include <optional>

struct AiComposerContextChip {
    QString id;
    QString label;
    QString insertText;
    std::optional<QString> slashItemId;
    std::optional<QString> path;
    std::optional<QString> projectId;
    std::optional<QString> projectName;

    bool operator==(const AiComposerContextChip&) const = default;
};
