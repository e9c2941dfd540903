#include "services/git/git_command_policy.h"

#include "infra/file_system/safe_join.h"
#include "services/git/command_line_words.h"

#include <QDir>

namespace GitCommandPolicy {

const QStringList subcommands = {
    QStringLiteral("status"), QStringLiteral("diff"),    QStringLiteral("log"),     QStringLiteral("show"),
    QStringLiteral("add"),    QStringLiteral("commit"),  QStringLiteral("restore"), QStringLiteral("branch"),
    QStringLiteral("switch"),
};

namespace {

// Words that reach past the command itself: other settings, another
// repository or program, a file written outside git's own, or a comparison
// of files outside the repository.
bool isRefusedWord(const QString& word)
{
    static const QStringList exact{QStringLiteral("-c"),         QStringLiteral("-C"),
                                   QStringLiteral("config"),     QStringLiteral("--ext-diff"),
                                   QStringLiteral("--textconv"), QStringLiteral("--no-index")};
    static const QStringList prefixes{QStringLiteral("--exec-path"), QStringLiteral("--git-dir"),
                                      QStringLiteral("--work-tree"),  QStringLiteral("--namespace"),
                                      QStringLiteral("--output"),     QStringLiteral("--config-env"),
                                      QStringLiteral("--upload-pack"), QStringLiteral("--receive-pack")};
    if (exact.contains(word))
        return true;
    for (const QString& prefix : prefixes)
        if (word.startsWith(prefix))
            return true;
    return false;
}

// Long options that start a program of the repository's configuration or
// the user's: trailer commands (trailer.<key>.cmd), signing and signature
// programs (gpg.program, gpg.ssh.program and the rest), the interactive
// patch modes (interactive.diffFilter), the patch of "status -v" and
// "commit -v" (which converts with diff.<driver>.textconv) and runs in
// submodules, whose own settings the run's do not cover. Per subcommand, as
// git names them.
const QStringList& programLongOptions(const QString& subcommand)
{
    static const QStringList none;
    static const QStringList add{QStringLiteral("--patch"), QStringLiteral("--interactive"), QStringLiteral("--edit")};
    static const QStringList commit{QStringLiteral("--trailer"), QStringLiteral("--gpg-sign"),
                                    QStringLiteral("--patch"), QStringLiteral("--interactive"),
                                    QStringLiteral("--verbose")};
    static const QStringList status{QStringLiteral("--verbose")};
    static const QStringList logOrShow{QStringLiteral("--show-signature")};
    static const QStringList restore{QStringLiteral("--patch")};
    if (subcommand == QLatin1String("add"))
        return add;
    if (subcommand == QLatin1String("commit"))
        return commit;
    if (subcommand == QLatin1String("log") || subcommand == QLatin1String("show"))
        return logOrShow;
    if (subcommand == QLatin1String("restore"))
        return restore;
    if (subcommand == QLatin1String("status"))
        return status;
    return none;
}

// The short options of the same kind ("-p", "-S"), and the letters that take
// a value attached (after which the rest of the word is that value).
struct ShortLetters {
    QString refused;
    QString valued;
};
ShortLetters programShortLetters(const QString& subcommand)
{
    if (subcommand == QLatin1String("add"))
        return {QStringLiteral("pie"), {}};
    if (subcommand == QLatin1String("commit"))
        return {QStringLiteral("pSv"), QStringLiteral("mFcCtu")};
    if (subcommand == QLatin1String("status"))
        return {QStringLiteral("v"), QStringLiteral("u")};
    if (subcommand == QLatin1String("restore"))
        return {QStringLiteral("p"), QStringLiteral("s")};
    return {};
}

// Whether a long option word names one of `refused`, in full or by an
// abbreviation git would accept ("--trai=x", "--gpg"). "--text" is an option
// of its own, not a short "--textconv".
bool namesLongOption(const QString& word, const QStringList& refused)
{
    if (!word.startsWith(QLatin1String("--")) || word.size() < 3)
        return false;
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? word : word.left(equals);
    if (name == QLatin1String("--text"))
        return false;
    for (const QString& option : refused)
        if (option.startsWith(name))
            return true;
    return false;
}

// Pretty formats that verify signatures ("%G?", "%GS", ...; "%%G" is text).
bool asksForSignature(const QString& word)
{
    for (qsizetype at = 0; at + 1 < word.size(); ++at) {
        if (word.at(at) != QLatin1Char('%'))
            continue;
        if (word.at(at + 1) == QLatin1Char('G') || word.mid(at + 1).startsWith(QLatin1String("(signature")))
            return true;
        ++at; // "%%" and any other placeholder
    }
    return false;
}

bool runsAProgram(const QString& word, const QString& subcommand)
{
    static const QStringList everywhere{QStringLiteral("--ext-diff"), QStringLiteral("--textconv"),
                                        QStringLiteral("--no-index"), QStringLiteral("--output"),
                                        QStringLiteral("--recurse-submodules"), QStringLiteral("--submodule")};
    if (asksForSignature(word) || namesLongOption(word, everywhere) ||
        namesLongOption(word, programLongOptions(subcommand)))
        return true;
    if (word.size() < 2 || !word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1String("--")))
        return false;
    const ShortLetters letters = programShortLetters(subcommand);
    for (qsizetype at = 1; at < word.size(); ++at) {
        if (letters.refused.contains(word.at(at)))
            return true;
        if (letters.valued.contains(word.at(at)))
            return false;
    }
    return false;
}

// The part of `word` that may name a path; empty when none does.
QString pathPartOf(const QString& word)
{
    if (word == QLatin1String("--"))
        return {};
    if (word.startsWith(QLatin1String("--"))) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        return equals < 0 ? QString() : word.mid(equals + 1);
    }
    return word;
}

bool staysInside(const QString& part, const QString& root)
{
    if (part.isEmpty())
        return true;
    const QString path = QDir::isAbsolutePath(part) ? part : root + QLatin1Char('/') + part;
    return SafeJoin::isInside(root, path);
}

// A word of short options ("-aF/etc/x"): a value may be attached after any
// letter, so every tail of it must stay inside.
bool shortOptionsStayInside(const QString& word, const QString& root)
{
    for (qsizetype at = 1; at < word.size(); ++at)
        if (!staysInside(word.mid(at), root))
            return false;
    return true;
}

bool isShortOptions(const QString& word)
{
    return word.size() > 1 && word.startsWith(QLatin1Char('-')) && !word.startsWith(QLatin1String("--"));
}

// For commit: whether the short options of `word` end in a message ("-m",
// "-am", "-mtext"): the first letter that takes a value is "m". `nextIsMessage`
// tells whether the message is the next word.
bool commitShortMessage(const QString& word, bool& nextIsMessage)
{
    static const QString valueLetters = QStringLiteral("mFcCtSu");
    for (qsizetype at = 1; at < word.size(); ++at) {
        if (!valueLetters.contains(word.at(at)))
            continue;
        if (word.at(at) != QLatin1Char('m'))
            return false;
        nextIsMessage = at + 1 == word.size();
        return true;
    }
    return false;
}

// Whether every word stays inside `root` and none starts a program; a
// commit message is neither.
bool wordsArePlain(const QStringList& words, const QString& root)
{
    const QString& subcommand = words.first();
    const bool commit = subcommand == QLatin1String("commit");
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (commit) {
            // A message is text, not a path: "-m <text>", "--message=<text>", "-am <text>", "-m<text>".
            bool nextIsMessage = false;
            if (word == QLatin1String("--message") || (isShortOptions(word) && commitShortMessage(word, nextIsMessage))) {
                if (word == QLatin1String("--message") || nextIsMessage)
                    ++i;
                continue;
            }
            if (word.startsWith(QLatin1String("--message=")))
                continue;
        }
        if (runsAProgram(word, subcommand))
            return false;
        const bool inside = isShortOptions(word) ? shortOptionsStayInside(word, root) : staysInside(pathPartOf(word), root);
        if (!inside)
            return false;
    }
    return true;
}

} // namespace

Verdict check(const QString& line, const QString& projectRoot)
{
    if (!line.startsWith(QLatin1String("git ")))
        return Verdict{std::nullopt, notGitMessage};
    const Verdict blocked{std::nullopt, blockedPrefix + line};
    const std::optional<QStringList> split = CommandLineWords::split(line.mid(4));
    if (!split || split->isEmpty() || !subcommands.contains(split->first()))
        return blocked;
    QStringList words = *split;
    for (const QString& word : words)
        if (isRefusedWord(word))
            return blocked;
    const QString& subcommand = words.first();
    if (subcommand == QLatin1String("branch") && words.size() > 1 && words.at(1) != QLatin1String("--list"))
        return blocked;
    // Only to a branch: no new branch, no detached HEAD.
    if (subcommand == QLatin1String("switch") && (words.size() != 2 || words.at(1).startsWith(QLatin1Char('-'))))
        return blocked;
    if (projectRoot.trimmed().isEmpty() || !wordsArePlain(words, QDir::cleanPath(projectRoot)))
        return blocked;
    if (subcommand == QLatin1String("diff") || subcommand == QLatin1String("log") || subcommand == QLatin1String("show")) {
        words.insert(1, QStringLiteral("--no-textconv"));
        words.insert(1, QStringLiteral("--no-ext-diff"));
    }
    return Verdict{words, {}};
}

} // namespace GitCommandPolicy
