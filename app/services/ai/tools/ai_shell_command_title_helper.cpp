// Short human titles for the shell commands of a command block, such as "Analyze code, Run tests".
#include "services/ai/tools/ai_shell_command_title_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <functional>
#include <memory>

namespace {

// Wants white space after the two letters, so "cdk deploy" is not taken for a change of folder. A
// bare "cd" does not match either; summarize rules that out by its own test of the word.
bool startsWithCdWord(const QString& lower)
{
    return lower.size() > 2 && lower.startsWith(u"cd") && jsIsWhiteSpace(lower.at(2).unicode());
}

// One row of the intent table. The intent is a bare pointer, so it has to point at a string
// literal that lives as long as the program.
struct IntentRule {
    std::function<bool(const QString& lower)> matches;
    const char16_t* intent;
};

bool containsAny(const QString& text, std::initializer_list<const char16_t*> needles)
{
    for (const char16_t* needle : needles)
        if (text.contains(QStringView(needle)))
            return true;
    return false;
}

bool startsAny(const QString& text, std::initializer_list<const char16_t*> prefixes)
{
    for (const char16_t* prefix : prefixes)
        if (text.startsWith(QStringView(prefix)))
            return true;
    return false;
}

// The compiled expression sits behind a shared pointer because std::function copies its callable:
// the copies made while the table is built share one expression instead of each compiling its own.
std::function<bool(const QString&)> pattern(const char16_t* source)
{
    const auto regex = std::make_shared<const JsRegex>(QStringView(source));
    return [regex](const QString& text) { return regex->hasMatch(text); };
}

// Keeps only the pointer to the word, so pass a literal. The word may stand anywhere after "git ",
// which is why the order of the git rules decides between several hits.
std::function<bool(const QString&)> gitWith(const char16_t* word)
{
    return [word](const QString& text) { return text.startsWith(u"git ") && text.contains(QStringView(word)); };
}

// First match wins; the git rules in this order, so "git commit -m 'fix diff'"
// is a diff.
const QList<IntentRule>& intentRules()
{
    // The table is built once, on the first call. Its rules expect text that is already in lower
    // case and trimmed, as intentForSegment passes it.
    static const QList<IntentRule> rules = [] {
        const auto testPattern = pattern(u"^test\\s+-[ef]");
        const auto wcPattern = pattern(u"\\bwc\\s+-l");
        const auto dartTest = pattern(u"\\bdart test\\b");
        const auto npmRun = pattern(u"\\bnpm run\\b");
        const auto yarn = pattern(u"\\byarn\\b");
        return QList<IntentRule>{
            {[](const QString& t) { return containsAny(t, {u"http.server", u"simplehttpserver"}); },
             u"Start local web server"},
            {[testPattern](const QString& t) { return testPattern(t) || t.startsWith(u"test "); },
             u"Check files exist"},
            {[wcPattern](const QString& t) { return wcPattern(t) || t.startsWith(u"wc "); }, u"Count lines"},
            {[](const QString& t) { return containsAny(t, {u"dart analyze", u"flutter analyze"}); }, u"Analyze code"},
            {[dartTest](const QString& t) { return t.contains(u"flutter test") || dartTest(t); }, u"Run tests"},
            {pattern(u"\\bflutter run\\b"), u"Run Flutter app"},
            {pattern(u"\\bflutter build\\b"), u"Build Flutter app"},
            {[](const QString& t) {
                 // This rule has to stay ahead of the script rule, whose \byarn\b would otherwise
                 // claim "yarn install".
                 return containsAny(t, {u"npm install", u"yarn install", u"pnpm install", u"pub get"});
             },
             u"Install dependencies"},
            {[npmRun, yarn](const QString& t) { return npmRun(t) || yarn(t); }, u"Run project script"},
            {gitWith(u"status"), u"Check git status"},
            {gitWith(u"diff"), u"View git diff"},
            {gitWith(u"commit"), u"Commit changes"},
            {gitWith(u"push"), u"Push to remote"},
            {gitWith(u"pull"), u"Pull latest changes"},
            {[](const QString& t) { return t.startsWith(u"git "); }, u"Run git command"},
            {[](const QString& t) { return startsAny(t, {u"curl ", u"wget "}); }, u"Fetch from network"},
            {[](const QString& t) { return startsAny(t, {u"grep ", u"rg "}) || t.contains(u"ripgrep"); },
             u"Search in files"},
            {[](const QString& t) { return t.startsWith(u"find "); }, u"Find files"},
            {[](const QString& t) { return t.startsWith(u"mkdir "); }, u"Create directory"},
            {[](const QString& t) { return t.startsWith(u"rm "); }, u"Remove files"},
            {[](const QString& t) { return t.startsWith(u"cp "); }, u"Copy files"},
            {[](const QString& t) { return t.startsWith(u"mv "); }, u"Move files"},
            {[](const QString& t) { return t.startsWith(u"chmod "); }, u"Update permissions"},
            {[](const QString& t) { return t.startsWith(u"docker "); }, u"Run Docker command"},
            {[](const QString& t) { return t.startsWith(u"make "); }, u"Run make target"},
            {[](const QString& t) { return t.contains(u"pod install"); }, u"Install CocoaPods"},
            {pattern(u"\\bpython3?\\b"), u"Run Python script"},
        };
    }();
    return rules;
}

// Takes one to three intents. An empty list would index past its end, so summarize calls this only
// with at least one, and stops collecting at maxIntents.
QString joinIntents(const QStringList& intents)
{
    if (intents.size() == 1)
        return intents.first();
    if (intents.size() == 2)
        return intents[0] + QStringLiteral(" and ") + intents[1];
    return intents[0] + QStringLiteral(", ") + intents[1] + QStringLiteral(", and ") + intents[2];
}

} // namespace

QStringList AiShellCommandTitleHelper::segments(const QStringList& commands)
{
    // "||" is matched as two single bars with an empty piece between them, which the blank test
    // below drops. "cd app && dart test || ls" gives "cd app", "dart test" and "ls".
    static const JsRegex split(u"\\s*(?:&&|;|\\|)\\s*");
    QStringList out;
    for (const QString& line : commands)
        for (const QString& piece : split.split(line))
            if (!jsIsBlank(piece))
                out.append(jsTrim(piece));
    return out;
}

std::optional<QString> AiShellCommandTitleHelper::intentForSegment(const QString& segment)
{
    const QString lower = jsTrim(segment.toLower());
    // A change of folder gets no intent, so the title speaks of what is done there: "cd app &&
    // flutter test" becomes "Run tests".
    if (lower.isEmpty() || startsWithCdWord(lower))
        return std::nullopt;
    for (const IntentRule& rule : intentRules())
        if (rule.matches(lower))
            return QString::fromUtf16(rule.intent);
    return std::nullopt;
}

// Tries three sources in turn: known intents, then the first word of a part, then the bare number
// of commands.
QString AiShellCommandTitleHelper::summarize(const QStringList& commands)
{
    if (commands.isEmpty())
        return QStringLiteral("Run shell command");
    const QStringList parts = segments(commands);
    QStringList intents;
    for (const QString& part : parts) {
        const std::optional<QString> intent = intentForSegment(part);
        // Repeats are dropped before the limit is tested, so they use up none of the three places:
        // "git status; git status; flutter test" becomes "Check git status and Run tests".
        if (intent && !intents.contains(*intent))
            intents.append(*intent);
        if (intents.size() == maxIntents)
            break;
    }
    if (!intents.isEmpty())
        return joinIntents(intents);
    // Reached when no part has a known intent. The first part that is not a change of folder names
    // the title: "cd app && ls -la" becomes "Run ls command".
    static const JsRegex whiteSpace(u"\\s+");
    for (const QString& part : parts) {
        if (startsWithCdWord(part.toLower()))
            continue;
        const QString word = whiteSpace.split(part).value(0);
        if (!word.isEmpty() && word != u"cd")
            return QStringLiteral("Run ") + word + QStringLiteral(" command");
    }
    // What is left is input made only of folder changes, blanks or separators. The number counts
    // the command lines given, not their parts: "cd a" and "cd b" give "Run 2 shell commands".
    if (commands.size() == 1)
        return QStringLiteral("Run shell command");
    return QStringLiteral("Run ") + QString::number(commands.size()) + QStringLiteral(" shell commands");
}

// Works by signs, not by parsing, and leans towards true: displayTitle then builds a summary
// instead. The title is expected trimmed, as displayTitle passes it.
bool AiShellCommandTitleHelper::looksLikeRawCommand(const QString& title, const QStringList& commands)
{
    constexpr int longTitle = 72;
    constexpr int lineHead = 69;
    if (title.contains(u'/') || title.contains(u'\\'))
        return true;
    // A long title that ends in an ellipsis counts as a cut-off command line, even if it matches
    // none of the commands.
    if (title.size() > longTitle && title.endsWith(u'\u2026'))
        return true;
    // The blank at the end of most entries makes them whole words, so "Gitignore cleanup" passes
    // while "git log" does not. "python" has none and also catches every title that merely begins
    // with it.
    static const QStringList rawPrefixes = {
        "cd ",  "export ", "source ", "./",   "sudo ", "env ", "flutter ", "dart ", "python", "python3", "node ", "npm ",
        "yarn ", "pnpm ",  "git ",    "curl ", "wget ", "mkdir ", "rm ",     "cp ",   "mv ",     "cat ",    "echo ",
        "test ", "wc ",
    };
    const QString lower = title.toLower();
    for (const QString& prefix : rawPrefixes)
        if (lower.startsWith(prefix))
            return true;
    // The ellipsis is taken out so that a shortened title can be compared with the start of its
    // command: "ls -la bu…" is found in "ls -la build". A title of ellipses alone becomes empty,
    // which would match every line, hence the empty test below.
    QString withoutEllipsis = title;
    withoutEllipsis.remove(u'\u2026');
    withoutEllipsis = jsTrim(withoutEllipsis);
    for (const QString& command : commands) {
        const QString line = jsTrim(command);
        if (line.isEmpty())
            continue;
        // The last case catches a title that repeats the first 69 characters of a longer line and
        // then goes its own way. The size test must come first, as first() needs that many
        // characters.
        if (title == line || (!withoutEllipsis.isEmpty() && line.startsWith(withoutEllipsis)) ||
            (line.size() > lineHead && title.startsWith(line.first(lineHead))))
            return true;
    }
    // Matches two or more plain names joined by commas, such as "command, cwd": a list of argument
    // names and not a title.
    static const JsRegex argumentNames(u"^[a-z0-9_]+(?:,\\s*[a-z0-9_]+)+$", JsRegex::CaseInsensitive);
    return argumentNames.hasMatch(title);
}

QString AiShellCommandTitleHelper::displayTitle(const QStringList& commands, const QString& title)
{
    // Compared in lower case, so every entry here must be in lower case too.
    static const QStringList generic = {"running command", "ran shell command", "run shell command"};
    const QString trimmed = jsTrim(title);
    if (!trimmed.isEmpty() && !generic.contains(trimmed.toLower()) && !looksLikeRawCommand(trimmed, commands))
        return trimmed;
    // The summary can itself be "Run shell command", so a generic title may come back when the
    // commands offer nothing better.
    return summarize(commands);
}
