#pragma once
// To-do labels as the checklist shows them.
// Least form until the verification helpers land: the label trimmed with its
// spacing cleaned ("()" removed, white-space runs collapsed, no blank before
// "," or "."); the stack-specific rewording of verification steps is theirs.

#include <QString>

#include <optional>

class AiTodoVerifyLabelHelper {
public:
    static QString normalize(const QString& label, const std::optional<QString>& projectTypeId);
};
