// The composer's prompt optimisation as texts.
#include "services/ai/turn/ai_prompt_regeneration_helper.h"

#include "services/ai/tools/ai_edit_scope_helper.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Gives at most one path: the resolved edit target, or else the active file. An empty string
// counts as absent in both places.
QStringList neededResources(const std::optional<QString>& target, const std::optional<QString>& active)
{
    if (target && !target->isEmpty())
        return {*target};
    if (active && !active->isEmpty())
        return {*active};
    return {};
}

// Ranks the project's paths so that the useful ones survive when the caller cuts the list: needed
// files, the active file, open tabs, Dart files under lib/, then the rest. For README.md,
// lib/a.dart and lib/b.dart with lib/b.dart active, the order is lib/b.dart, lib/a.dart,
// README.md.
QStringList prioritizedIndexPaths(const QStringList& projectPaths, const QStringList& needed,
                                  const QStringList& tabs, const std::optional<QString>& active)
{
    QStringList ordered;
    if (projectPaths.isEmpty())
        return ordered;
    const QSet<QString> known(projectPaths.cbegin(), projectPaths.cend());
    QSet<QString> seen;
    // A path keeps the place of its first appearance, so the later and broader loops can offer it
    // again without moving or doubling it.
    const auto add = [&](const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            ordered.append(path);
        }
    };
    QStringList first = needed;
    if (active && !active->isEmpty())
        first.append(*active);
    first.append(tabs);
    // Tabs or an active file outside the project are dropped here, since the system prompt tells
    // the model to use only paths from this index.
    for (const QString& path : std::as_const(first))
        if (known.contains(path))
            add(path);
    for (const QString& path : projectPaths)
        if (path.startsWith(QLatin1String("lib/")) && path.endsWith(QLatin1String(".dart")))
            add(path);
    // Because this last pass offers every project path, the result is empty only if the project
    // has no paths at all.
    for (const QString& path : projectPaths)
        add(path);
    return ordered;
}

} // namespace

QString AiPromptRegenerationHelper::modeDescription(AiAgentMode mode)
{
    if (mode == AiAgentMode::autoMode)
        return QStringLiteral("Orvane picks the best mode and reply style for each message.");
    return AiAgentModeX::hint(mode);
}

// The heading and the context mode line are always written, so the text is never empty; the other
// sections appear as their data allows.
QString AiPromptRegenerationHelper::buildWorkspaceContext(const QString& draft, const QStringList& openTabPaths,
                                                         const QStringList& projectPaths,
                                                         const std::optional<QString>& activeFilePath)
{
    QStringList lines{QStringLiteral("## Workspace context for optimization")};
    // An empty path is turned into no path once, so the code below can rely on a present value
    // being a real one.
    const std::optional<QString> active =
        activeFilePath && !activeFilePath->isEmpty() ? activeFilePath : std::optional<QString>();
    if (active)
        lines << QStringLiteral("- Active editor file: ") + *active;
    if (!openTabPaths.isEmpty())
        lines << QStringLiteral("- Open editor tabs: ") + openTabPaths.join(QStringLiteral(", "));
    const std::optional<QString> target = AiEditScopeHelper::resolveTargetFilePath(projectPaths, active, draft);
    if (target && !target->isEmpty())
        lines << QStringLiteral("- Resolved edit target: ") + *target;
    const QStringList needed = neededResources(target, active);
    if (!needed.isEmpty())
        lines << QString() << QStringLiteral("## Likely needed resources (will be loaded on send)")
              << QStringLiteral("- ") + needed.first();
    const QStringList index = prioritizedIndexPaths(projectPaths, needed, openTabPaths, active);
    if (!index.isEmpty()) {
        // The cut comes after the ranking, so what falls off is the least relevant end. If 80 of
        // 120 paths are shown, the closing line says that 40 more were omitted.
        const QStringList shown = index.mid(0, maxIndexPaths);
        lines << QString()
              << QStringLiteral("## Project file index (%1 total, %2 shown)").arg(projectPaths.size()).arg(shown.size())
              << QStringLiteral("Bodies are omitted — the agent explores paths on disk. Reference only paths from "
                                "this list.");
        for (const QString& path : shown)
            lines << QStringLiteral("- ") + path;
        if (shown.size() < projectPaths.size())
            lines << QStringLiteral("(%1 more paths omitted)").arg(projectPaths.size() - shown.size());
    } else {
        lines << QString() << QStringLiteral("## Project file index") << QStringLiteral("(none — greenfield project)");
    }
    lines << QString() << QStringLiteral("- Context mode: index-only (file bodies not auto-loaded unless scoped above).");
    if (AiEditScopeHelper::isNarrowEditRequest(draft))
        lines << QStringLiteral("- Narrow edit detected — optimized prompt should stay surgical and minimal.");
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Builds the two texts and sends nothing itself. The mode's label goes into both, so the
// instructions and the user's text agree on the mode the prompt is meant for.
PromptOptimizationRequest AiPromptRegenerationHelper::composeRequest(AiAgentMode mode, bool includeWorkspaceContext,
                                                                    const QString& draft,
                                                                    const QStringList& openTabPaths,
                                                                    const QStringList& projectPaths,
                                                                    const std::optional<QString>& activeFilePath)
{
    const QString label = AiAgentModeX::label(mode);
    PromptOptimizationRequest request;
    request.systemPrompt =
        QStringLiteral("You optimize draft prompts for Orvane Rezidez, an AI-assisted Flutter IDE.\n"
                       "Improve the user's draft into a clear, specific prompt suited to ")
        + label + QStringLiteral(" mode.\n") + modeDescription(mode)
        + QStringLiteral(
            "\nPreserve the user's intent, files, and constraints they mentioned.\n"
            "Be concise but complete. Output only the improved prompt — no quotes, preamble, or explanation.\n"
            "\n"
            "Cost-aware context rules (Orvane loads a path index by default, not full file bodies):\n"
            "- Use exact paths from the provided project index only — never invent paths.\n"
            "- When the request targets specific files, add Orvane context hints like:\n"
            "  Use `lib/view/foo_view.dart` as context\n"
            "- Prefer the smallest scoped prompt: name only the files/layers needed (model + provider + view when "
            "a feature spans layers).\n"
            "- For narrow edits (comments, typos, single-line fixes), name one file and say \"surgical edit — touch "
            "only this file\".\n"
            "- Do NOT ask to paste file contents, load the whole codebase, or attach every file.\n"
            "- If a resolved target or pre-flight file list is provided, align the optimized prompt with those "
            "paths.");
    QString user = QStringLiteral("Mode: ") + label + QLatin1Char('\n');
    if (includeWorkspaceContext) {
        // The file index that the system prompt refers to is added here, in the user text, and
        // only if the caller asks for workspace context.
        const QString context = buildWorkspaceContext(draft, openTabPaths, projectPaths, activeFilePath);
        if (!context.isEmpty())
            user += QLatin1Char('\n') + context;
    }
    // The draft comes last under its own heading, which keeps it apart from the context above it.
    user += QStringLiteral("\nDraft:\n") + draft.trimmed() + QLatin1Char('\n');
    request.userText = user;
    return request;
}

// An empty optional means there is no usable prompt: the answer was an error text, or nothing was
// left after unwrapping. The fence is removed before the quotes, so a quoted prompt inside a code
// block loses both wrappers.
std::optional<QString> AiPromptRegenerationHelper::parseOptimizedResponse(const QString& answer)
{
    QString text = answer.trimmed();
    if (text.startsWith(QLatin1String("Error:")))
        return std::nullopt;
    if (text.startsWith(QLatin1String("```"))) {
        // The first pattern takes the backticks, a language word such as "text" and one line
        // break. Both are anchored to the ends of the answer, so code fences inside the prompt
        // survive.
        static const QRegularExpression opening(QStringLiteral("^```\\w*\\n?"));
        static const QRegularExpression closing(QStringLiteral("\\n?```$"));
        text.remove(opening);
        text.remove(closing);
        text = text.trimmed();
    }
    // Both ends must carry the same kind of quote, and one pair is removed. A lone quote mark both
    // starts and ends the text, so the length test keeps it from being taken for a pair.
    if (text.size() >= 2 && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
                             || (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))))) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    // A single apostrophe passes the quote step unchanged because of its length, and is turned
    // away here along with an empty text.
    if (text.isEmpty() || text == QLatin1String("'"))
        return std::nullopt;
    return text;
}
