#pragma once
// The README of a new project, written by the scaffolds. The assistant's
// context issue owns ensureOnDisk and the replaceable-README test; the
// scaffold needs the text.

#include <QString>

#include <optional>

namespace AiProjectReadmeHelper {

// Title (the name, "Project" when blank), one line naming the product, then
// Overview, Tech stack, Getting started, Project structure, Features,
// Configuration and Scripts for the stack of `typeId`.
QString scaffoldContent(const QString& projectName, const QString& typeId,
                        const std::optional<QString>& packageName = std::nullopt);

} // namespace AiProjectReadmeHelper
