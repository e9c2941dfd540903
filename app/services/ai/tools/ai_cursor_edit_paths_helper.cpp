// File-edit tool calls of the agent.
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "kernels/js/js_text.h"
#include "services/project/project_workspace_helper.h"

using Payload = AiCursorToolPayloadHelper;

// Decides which agent tool calls count as file edits and gathers the paths they name.
// pathsFromToolCall first asks isFileEditTool, then feeds candidates from the arguments and after
// them from the result through one cleaning step, which keeps a path if isEditableFilePath accepts
// it and it is new. That order matters to callers that take the last path. The status test stands
// apart: pathsFromToolCall does not apply it. No state is kept between calls.
bool AiCursorEditPathsHelper::isFileEditTool(QStringView toolName)
{
    const QString name = Payload::normalizedWord(toolName);
    for (const char16_t* tool : {u"write", u"delete", u"edit", u"applypatch", u"apply_patch", u"str_replace",
                                 u"search_replace"})
        if (name == QStringView(tool))
            return true;
    // Beyond the exact names, any normalized name with `strreplace` inside it counts, such as a
    // prefixed variant of that tool.
    return name.contains(u"strreplace");
}

bool AiCursorEditPathsHelper::shouldRecordToolStatus(QStringView status)
{
    const QString word = Payload::normalizedWord(status);
    return word == u"completed" || word == u"complete" || word == u"success";
}

bool AiCursorEditPathsHelper::isEditableFilePath(QStringView path)
{
    // Read in place: trimmed, a backslash counting as a slash, one leading
    // slash dropped.
    QStringView text = jsTrimmedView(path);
    const auto isSlash = [](QChar c) { return c == u'/' || c == u'\\'; };
    if (!text.isEmpty() && isSlash(text.front()))
        text = text.sliced(1);
    // A trailing slash names a folder, whatever its last segment looks like.
    if (text.isEmpty() || isSlash(text.back()))
        return false;
    // Walks back to the last slash of either kind: in `lib/a.cpp`, 9 characters long, it stops at
    // 4 and the name is `a.cpp`. Without a slash it reaches 0 and the whole text is the name.
    qsizetype nameStart = text.size();
    while (nameStart > 0 && !isSlash(text[nameStart - 1]))
        --nameStart;
    const QStringView name = text.sliced(nameStart);
    if (name.startsWith(u'(') && name.endsWith(u')'))
        return false;
    // Makefile, Dockerfile, .env and .gitignore are files as much as main.dart;
    // only a name ending in a dot is not.
    return !name.endsWith(u'.');
}

QStringList AiCursorEditPathsHelper::pathsFromToolCall(const QVariant& args, const QVariant& result,
                                                       const QString& toolName)
{
    if (!isFileEditTool(toolName))
        return {};
    QStringList paths;
    const auto addPath = [&paths](const QVariant& candidate) {
        QString text = jsTrim(Payload::textOf(candidate).value_or(QString()));
        if (text.isEmpty())
            return;
        // When the workspace helper finds no relative path, the text goes on as given and is still
        // cleaned and checked.
        if (const auto relative = ProjectWorkspaceHelper::resolveProjectRelativePath(text))
            text = *relative;
        text.replace(u'\\', u'/');
        if (text.startsWith(u'/'))
            text.remove(0, 1);
        text = jsTrim(text);
        // Duplicates are looked for after cleaning, so spellings that differ in slash direction or
        // a leading slash count once.
        if (isEditableFilePath(text) && !paths.contains(text))
            paths.append(text);
    };
    if (const auto map = Payload::asMap(args)) {
        for (const char16_t* key : {u"path", u"file_path", u"filePath", u"relativePath", u"relative_path"})
            addPath(map->value(QString::fromUtf16(key)));
        const QVariant list = map->value(QStringLiteral("paths"));
        if (Payload::isList(list))
            for (const QVariant& item : list.toList())
                addPath(item);
        const QVariant edits = map->value(QStringLiteral("edits"));
        if (Payload::isList(edits))
            for (const QVariant& item : edits.toList())
                if (Payload::isMap(item))
                    addPath(Payload::asMap(item)->value(QStringLiteral("path")));
        // isMap is asked first because the optional from asMap is dereferenced without a further
        // test.
        const QVariant edit = map->value(QStringLiteral("edit"));
        if (Payload::isMap(edit))
            addPath(Payload::asMap(edit)->value(QStringLiteral("path")));
    }
    if (const auto map = Payload::asMap(result)) {
        const QString status = Payload::textOf(map->value(QStringLiteral("status"))).value_or(QString()).toLower();
        const QVariant value = map->value(QStringLiteral("value"));
        // A map under `value` takes precedence; the result's own `path` is read when there is none
        // and the call succeeded or the key is present.
        if (Payload::isMap(value))
            addPath(Payload::asMap(value)->value(QStringLiteral("path")));
        else if (status == u"success" || map->contains(QStringLiteral("path")))
            addPath(map->value(QStringLiteral("path")));
    }
    return paths;
}
