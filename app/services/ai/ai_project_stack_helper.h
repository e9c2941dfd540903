#pragma once
// What a project's stack looks like in text: whether a line is source code of
// the stack.

#include <QString>

class AiProjectStackHelper {
public:
    // `trimmedLine` is already trimmed; web stacks judge by web syntax, every
    // other stack by Dart syntax.
    static bool looksLikeCodeLine(const QString& trimmedLine, const QString& projectTypeId);
    static bool isWebStack(const QString& projectTypeId);
};
