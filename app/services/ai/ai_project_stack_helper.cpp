/*
 * Guesses from one line of text whether it is source code, using fixed prefixes, patterns and
 * braces. The project type picks one of two rule sets; a type that is not one of the three web ids
 * falls through to the Dart rules.
 */
#include "services/ai/ai_project_stack_helper.h"

#include "kernels/js/js_regex.h"

#include <QStringList>

bool AiProjectStackHelper::isWebStack(const QString& projectTypeId)
{
    return projectTypeId == u"web_premium" || projectTypeId == u"web_basic" || projectTypeId == u"web_scroll";
}

bool AiProjectStackHelper::looksLikeCodeLine(const QString& line, const QString& projectTypeId)
{
    if (line.isEmpty())
        return false;
    const auto startsWithAny = [&](const QStringList& starts) {
        return std::any_of(starts.cbegin(), starts.cend(), [&](const QString& s) { return line.startsWith(s); });
    };
    if (isWebStack(projectTypeId)) {
        static const QStringList starts = {
            QStringLiteral("import "), QStringLiteral("export "),    QStringLiteral("function "),
            QStringLiteral("const "),  QStringLiteral("let "),       QStringLiteral("var "),
            QStringLiteral("class "),  QStringLiteral("@media"),     QStringLiteral(":root"),
            QStringLiteral("<!DOCTYPE"), QStringLiteral("<html"),    QStringLiteral("<body"),
            QStringLiteral("<div"),
        };
        // A brace anywhere is enough here, so "Use {name}" counts as code on a web stack, while
        // the same line on a Dart stack does not.
        return startsWithAny(starts) || line.contains(u'{') || line.contains(u'}');
    }
    static const QStringList starts = {QStringLiteral("import "), QStringLiteral("export "), QStringLiteral("part "),
                                       QStringLiteral("@")};
    // The white space after the word is required, so "class Foo" matches and "classes differ" does
    // not.
    static const JsRegex declaration(u"^(class|enum|mixin|extension|typedef)\\s");
    static const JsRegex statement(u"^(final|const|var|void|Future|Widget|late|return)\\s");
    return startsWithAny(starts) || declaration.hasMatch(line) || statement.hasMatch(line) || line == u"{"
           || line == u"}" || line.endsWith(u'{') || line.endsWith(QStringLiteral("};"));
}
