#pragma once
// What a project's stack allows and looks like: whether a type is a Flutter or
// a web stack, whether the agent may write a project path for the stack, and
// whether a line is source code of the stack. Empty and unknown type ids are
// "flutter_app".

#include <QString>

class AiProjectStackHelper {
public:
    static bool isFlutterStack(const QString& projectTypeId);
    static bool isWebStack(const QString& projectTypeId);
    // `path` is project-relative. Web stacks keep "lib/" for their shared
    // TypeScript (lib/motion.ts) and refuse Dart, native and other front-end
    // framework files.
    static bool isPathAllowedForStack(const QString& path, const QString& projectTypeId);
    // `trimmedLine` is already trimmed; web stacks judge by web syntax, every
    // other stack by Dart syntax.
    static bool looksLikeCodeLine(const QString& trimmedLine, const QString& projectTypeId);
};
