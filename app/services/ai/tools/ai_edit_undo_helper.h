#pragma once
// The text a file had before the agent's replace edit, worked back from the
// text after it: the edit's new string, found exactly once, becomes the old
// string again. Anything it cannot undo with certainty (a replace-all, an
// empty old or new string, the new string missing or found twice) is none.

#include <QString>
#include <QVariant>

#include <optional>

class AiEditUndoHelper {
public:
    // `args` is the edit's arguments (a map, or its JSON text) with
    // `old_string`, `new_string` and an optional `replace_all`.
    static std::optional<QString> textBeforeReplacement(const QVariant& args, const QString& textAfter);
};
