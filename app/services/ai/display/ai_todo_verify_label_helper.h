#pragma once
// To-do labels as the checklist shows them: a verification step names the
// project's own check ("dart analyze" on Flutter, "web check" on the web, in
// place of "web check or dart analyze" and the like, without a "— match
// project stack" remark), and every label is trimmed with its spacing cleaned
// ("()" removed, white-space runs collapsed, no blank before "," or ".").

#include <QString>

#include <optional>

class AiTodoVerifyLabelHelper {
public:
    static QString normalize(const QString& label, const std::optional<QString>& projectTypeId);

    struct Testing {
        // The same reading in separate passes (trim, verification words,
        // spacing), which labels beyond ASCII take.
        static QString normalizeByPasses(const QString& label, const std::optional<QString>& projectTypeId);
    };
};
