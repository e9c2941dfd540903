// Checks on disk whether a request's terms really occur in another of the user's repositories it names.
#include "services/ai/context/ai_reference_lookup_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>

namespace AiReferenceLookupHelper {

namespace {

QStringList& knownNamesStore()
{
    // The maker's own repositories, this application's included.
    static QStringList names{QStringLiteral("orvane_rezidez"), QStringLiteral("orvane_web"),
                             QStringLiteral("orvane_mobile"),  QStringLiteral("orvane_backend"),
                             QStringLiteral("orvane_skills"),  QStringLiteral("orvane_site")};
    return names;
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> words{
        "a",    "an",    "the",   "i",     "we",    "you",    "it",    "its",  "and",   "or",    "but",
        "to",   "of",    "in",    "on",    "at",    "for",    "from",  "with", "as",    "is",    "are",
        "was",  "be",    "do",    "does",  "did",   "has",    "have",  "had",  "same",  "like",  "look",
        "give", "guess", "please", "just", "also",  "here",   "there", "this", "that",  "them",  "they",
        "our",  "my",    "your",  "use",   "used",  "using",  "add",   "wire", "mirror", "copy", "check",
        "find", "make",  "want",  "need",  "can",   "could",  "should", "would", "will", "into", "over",
        "about", "what", "when",  "where", "which", "who",    "how",   "repo", "project", "code", "file",
        "files"};
    return words;
}

QStringList typoAliases(const QString& term)
{
    if (term == u"pluggin" || term == u"pluging" || term == u"plug-in")
        return {QStringLiteral("plugin")};
    if (term == u"dependancy")
        return {QStringLiteral("dependency")};
    return {};
}

const JsRegex& pathTokenPattern()
{
    static const JsRegex re(uR"((?:@|/)([a-zA-Z0-9_./-]+\.(?:dart|yaml|yml|json|md|tsx?|jsx?)))",
                            JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& followUpReferencePattern()
{
    static const JsRegex re(
        uR"(\b(that|this|those|these|same|it|them|the)\s+(file|helper|widget|class|method|function|repo|project|module|screen|view|controller|service)\b|\b(in|from|like)\s+[a-z][a-z0-9_]{2,}\b|\blook\s+at\b|\bmirror\b|\bsame\s+as\b)",
        JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& termSeparators()
{
    static const JsRegex re(uR"([^a-z0-9_+.-]+)");
    return re;
}

bool isCandidateFile(const QString& path)
{
    static const char* const types[] = {".dart", ".yaml", ".yml",   ".xml",    ".plist",
                                         ".json", ".kt",   ".swift", ".gradle", ".md"};
    const QString lower = path.toLower();
    return std::any_of(std::begin(types), std::end(types),
                       [&](const char* type) { return lower.endsWith(QLatin1String(type)); });
}

bool isExcluded(const QString& path)
{
    static const char* const excludedParts[] = {"/.git/", "/build/", "/.dart_tool/", "/node_modules/"};
    const QString lower = path.toLower();
    return std::any_of(std::begin(excludedParts), std::end(excludedParts),
                       [&](const char* part) { return lower.contains(QLatin1String(part)); });
}

bool isDirectory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString relativePath(const QString& path, const QString& root)
{
    QString relative = QString(path).replace(u'\\', u'/');
    const QString prefix = QString(root).replace(u'\\', u'/') + u'/';
    if (relative.startsWith(prefix))
        relative = relative.mid(prefix.size());
    return relative;
}

QString hitFor(const QString& relative, const QString& text, const QString& term)
{
    const auto line = firstMatchingLine(text, term);
    return line ? relative + QStringLiteral(" — ") + *line : relative;
}

QStringList distinct(const QStringList& list)
{
    QStringList out;
    for (const QString& item : list)
        if (!out.contains(item))
            out.append(item);
    return out;
}

QStringList mentionNames(const QList<AiReferenceMention>& mentions)
{
    QStringList names;
    for (const auto& mention : mentions)
        names.append(mention.name);
    return names;
}

bool wholeWord(const QString& lowerMessage, const QString& name)
{
    return JsRegex(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("\\b"),
                   JsRegex::CaseInsensitive)
        .hasMatch(lowerMessage);
}

} // namespace

QStringList knownRepoNames() { return knownNamesStore(); }

void setKnownRepoNames(const QStringList& names) { knownNamesStore() = names; }

bool mentionsKnownRepo(const QString& message)
{
    const QString lower = message.toLower();
    for (const QString& known : knownNamesStore()) {
        const QString name = jsTrim(known).toLower();
        if (!name.isEmpty() && wholeWord(lower, name))
            return true;
    }
    return false;
}

QString basename(const QString& path)
{
    const QString normal = QString(path).replace(u'\\', u'/');
    return normal.mid(normal.lastIndexOf(u'/') + 1);
}

QList<AiReferenceMention> detectMentions(const AiLinkedProjects& linked, const QString& projectRoot,
                                         const QString& message)
{
    const QString own = basename(projectRoot).toLower();
    const QString lower = message.toLower();
    QStringList candidates;
    const auto take = [&](const QString& raw) {
        const QString name = jsTrim(raw).toLower();
        if (!name.isEmpty() && name != own && !candidates.contains(name))
            candidates.append(name);
    };
    const QStringList known = knownNamesStore();
    for (const QString& name : known) {
        const QString trimmed = jsTrim(name).toLower();
        if (!trimmed.isEmpty() && wholeWord(lower, trimmed))
            take(trimmed);
    }
    static const JsRegex secondPass(uR"((?:\.\./|refs/)?([a-z][a-z0-9_]{2,}))", JsRegex::CaseInsensitive);
    for (const JsRegexMatch& match : secondPass.allMatches(message)) {
        const QString name = match.captured(1).toLower();
        if (std::any_of(known.begin(), known.end(), [&](const QString& k) { return jsTrim(k).toLower() == name; }))
            take(name);
    }
    QList<AiReferenceMention> mentions;
    for (const QString& name : candidates.mid(0, 3))
        mentions.append({name, resolveSiblingRoot(linked, projectRoot, name)});
    return mentions;
}

std::optional<QString> resolveSiblingRoot(const AiLinkedProjects& linked, const QString& projectRoot,
                                          const QString& name)
{
    for (const auto& [projectName, folder] : linked) {
        if (projectName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString trimmed = jsTrim(folder);
        if (isDirectory(trimmed))
            return trimmed;
    }
    QStringList candidates;
    const QString root = QString(projectRoot).replace(u'\\', u'/');
    const qsizetype cut = root.lastIndexOf(u'/');
    const QString parent = cut > 0 ? root.left(cut) : (cut == 0 ? QStringLiteral("") : QStringLiteral("."));
    candidates.append(parent + u'/' + name);
    candidates.append(projectRoot + QStringLiteral("/refs/") + name);
    const QString home = qEnvironmentVariable("HOME");
    if (!jsIsBlank(home))
        candidates.append(home + QStringLiteral("/Documents/Github/") + name);
    for (const QString& candidate : candidates)
        if (isDirectory(candidate))
            return candidate;
    return std::nullopt;
}

QStringList extractSearchTerms(const QStringList& mentionNames, const QString& message)
{
    QString lower = message.toLower();
    for (const QString& name : mentionNames) {
        const QString plain = name.toLower();
        if (!plain.isEmpty())
            lower.replace(plain, QStringLiteral(" "));
    }
    lower = termSeparators().replaceAll(lower, u" ");
    static const JsRegex blanks(uR"(\s+)");
    QStringList terms;
    for (const QString& token : blanks.split(lower)) {
        const QString term = jsTrim(token).toLower();
        if (term.size() < 3 || stopWords().contains(term) || terms.contains(term))
            continue;
        terms.append(term);
        for (const QString& alias : typoAliases(term))
            if (!terms.contains(alias))
                terms.append(alias);
    }
    return terms;
}

QStringList enrichSearchTerms(const QStringList& terms, const QStringList& contextChipPaths,
                              const QStringList& editedFilePaths)
{
    QStringList out = terms;
    QSet<QString> seen;
    for (const QString& term : terms)
        seen.insert(term.toLower());
    for (const QString& raw : contextChipPaths + editedFilePaths) {
        const QString path = jsTrim(QString(raw).replace(u'\\', u'/')).toLower();
        if (path.isEmpty())
            continue;
        for (const QString& piece : {path, path.mid(path.lastIndexOf(u'/') + 1)}) {
            const QString term = jsTrim(termSeparators().replaceAll(piece, u" "));
            if (term.size() < 3 || stopWords().contains(term) || seen.contains(term))
                continue;
            seen.insert(term);
            out.append(term);
        }
    }
    return out;
}

QStringList readDependencyNames(const QString& root)
{
    QStringList names;
    const QString pubspec = root + QStringLiteral("/pubspec.yaml");
    if (QFileInfo(pubspec).isFile()) {
        if (const auto text = readUtf8(pubspec)) {
            static const JsRegex opens(uR"(^(dependencies|dev_dependencies)\s*:)");
            static const JsRegex closes(uR"(^[a-zA-Z_])");
            static const JsRegex entry(uR"(^\s{2}([a-zA-Z0-9_]+)\s*:)");
            bool inBlock = false;
            for (QString line : text->split(u'\n')) {
                const qsizetype hash = line.indexOf(u'#');
                if (hash >= 0)
                    line.truncate(hash);
                if (opens.hasMatch(line)) {
                    inBlock = true;
                    continue;
                }
                if (!inBlock)
                    continue;
                if (closes.hasMatch(line)) {
                    inBlock = false;
                    continue;
                }
                const JsRegexMatch match = entry.match(line);
                if (match.hasMatch())
                    names.append(match.captured(1));
            }
        }
    }
    const QString packageJson = root + QStringLiteral("/package.json");
    if (QFileInfo(packageJson).isFile()) {
        if (const auto text = readUtf8(packageJson)) {
            static const JsRegex pair(uR"re("([^"]+)"\s*:\s*"([^"]*)")re");
            static const JsRegex plainKey(uR"(^[a-z0-9@])");
            static const QSet<QString> skipped{"name", "version", "description", "private", "type", "main", "scripts"};
            for (const JsRegexMatch& match : pair.allMatches(*text)) {
                const QString key = match.captured(1);
                if (skipped.contains(key) || key.startsWith(QLatin1String("//")))
                    continue;
                if (!key.contains(u'/') && !plainKey.hasMatch(key))
                    continue;
                if (key.contains(u'@') || key.contains(u'-') || key.contains(u'/'))
                    names.append(key);
            }
        }
    }
    return names;
}

QString primaryToken(const QString& dependency)
{
    static const JsRegex separators(uR"([^a-z0-9]+)");
    QString lower = dependency.toLower();
    lower.replace(u'@', u' ').replace(u'/', u' ');
    for (const QString& part : separators.split(lower))
        if (part.size() >= 3)
            return part;
    return dependency.toLower();
}

int editDistance(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    if (std::abs(a.size() - b.size()) > 1)
        return 2;
    QList<int> previous(b.size() + 1);
    QList<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<QString> firstMatchingLine(const QString& text, const QString& term)
{
    const QString needle = term.toLower();
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = jsTrim(line);
        if (!line.toLower().contains(needle) || trimmed.isEmpty())
            continue;
        if (trimmed.size() <= 120)
            return trimmed;
        return trimmed.left(117) + QStringLiteral("...");
    }
    return std::nullopt;
}

void walkLimited(const QString& folder, int budget, const std::function<void(const QString&)>& visitFile)
{
    // Lists one folder at a time and never descends into an excluded folder, so
    // the cost is bounded by the budget instead of by the size of the tree.
    int counted = 0;
    std::function<bool(const QString&)> walk = [&](const QString& dir) -> bool {
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (counted >= budget)
                return false;
            const QString path = dir + u'/' + entry.fileName();
            if (isExcluded(path))
                continue;
            ++counted;
            if (entry.isSymLink())
                continue;
            if (entry.isFile()) {
                visitFile(path);
            } else if (entry.isDir()) {
                if (isExcluded(path + u'/'))
                    continue;
                if (!walk(path))
                    return false;
            }
        }
        return counted < budget;
    };
    if (budget > 0 && QFileInfo(folder).isDir())
        walk(folder);
}

QStringList candidateFiles(int maxFiles, int walkBudget, const QString& root)
{
    QStringList files;
    const auto visit = [&](const QString& path) {
        if (files.size() < maxFiles && isCandidateFile(path))
            files.append(path);
    };
    static const char* const top[] = {"pubspec.yaml", "package.json", "lib", "android", "ios", "macos", "functions"};
    for (const char* name : top) {
        if (files.size() >= maxFiles)
            return files;
        const QString path = root + u'/' + QLatin1String(name);
        const QFileInfo info(path);
        if (info.isFile())
            visit(path);
        else if (info.isDir())
            walkLimited(path, walkBudget, visit);
    }
    static const char* const second[] = {"lib/utils/helper", "lib/widgets"};
    for (const char* name : second) {
        if (files.size() >= maxFiles)
            return files;
        const QString path = root + u'/' + QLatin1String(name);
        if (QFileInfo(path).isDir())
            walkLimited(path, walkBudget / 2, visit);
    }
    return files;
}

AiReferenceRepoFindings scanRepo(const QString& label, const QString& root, const QStringList& terms)
{
    static const JsRegex integrationHint(
        uR"(facebook|meta|analytics|events|tracking|ads|amplitude|mixpanel|sentry|stripe|telnyx|whatsapp|onesignal|revenuecat|purchases)",
        JsRegex::CaseInsensitive);
    AiReferenceRepoFindings findings;
    findings.label = label;
    const QStringList deps = readDependencyNames(root);
    QStringList dependencyHits;
    for (const QString& term : terms)
        for (const QString& dep : deps)
            if (dep.toLower().contains(term))
                dependencyHits.append(dep);
    QStringList alternatives;
    const auto offer = [&](const QString& dep) {
        if (!dependencyHits.contains(dep) && !alternatives.contains(dep))
            alternatives.append(dep);
    };
    for (const QString& dep : deps) {
        if (integrationHint.hasMatch(dep))
            offer(dep);
        const QString token = primaryToken(dep);
        for (const QString& term : terms)
            if (term.size() >= 3 && editDistance(term, token) <= 1)
                offer(dep);
    }
    QStringList hits;
    QStringList remaining = terms;
    if (!terms.isEmpty()) {
        for (const QString& path : candidateFiles(8, 40, root)) {
            if (remaining.isEmpty())
                break;
            const QString relative = relativePath(path, root);
            const auto text = readUtf8(path);
            if (!text)
                continue;
            const QString head = text->left(3600);
            const QString lower = head.toLower();
            for (const QString& term : terms) {
                if (!lower.contains(term))
                    continue;
                remaining.removeAll(term);
                hits.append(hitFor(relative, head, term));
            }
        }
    }
    for (const QString& term : remaining) {
        const bool inDependency = std::any_of(dependencyHits.begin(), dependencyHits.end(),
                                              [&](const QString& dep) { return dep.toLower().contains(term); });
        if (!inDependency)
            findings.missingTerms.append(term);
    }
    findings.fileHits = hits.mid(0, 12);
    findings.dependencyHits = distinct(dependencyHits);
    QStringList closeAlternatives;
    for (const QString& dep : alternatives)
        if (!findings.dependencyHits.contains(dep))
            closeAlternatives.append(dep);
    findings.closeAlternatives = closeAlternatives.mid(0, 6);
    return findings;
}

QStringList scanLocalAnchors(const QStringList& excludedRoots, const QString& root, const QStringList& terms)
{
    QStringList anchors;
    for (const QString& path : candidateFiles(40, 80, root)) {
        if (anchors.size() >= 8)
            break;
        const bool excluded = std::any_of(excludedRoots.begin(), excludedRoots.end(), [&](const QString& other) {
            return path == other || path.startsWith(other + u'/');
        });
        if (excluded)
            continue;
        const auto text = readUtf8(path);
        if (!text)
            continue;
        const QString head = text->left(8000);
        const QString lower = head.toLower();
        const QString relative = relativePath(path, root);
        for (const QString& term : terms) {
            if (lower.contains(term)) {
                anchors.append(hitFor(relative, head, term));
                break;
            }
        }
    }
    return anchors;
}

bool shouldClarify(const QList<AiReferenceRepoFindings>& findings, const QStringList& anchors,
                   const QList<AiReferenceMention>& mentions, const QStringList& terms)
{
    Q_UNUSED(anchors);
    if (mentions.isEmpty())
        return false;
    if (std::none_of(mentions.begin(), mentions.end(), [](const auto& m) { return m.resolved(); }))
        return true;
    if (terms.isEmpty())
        return false;
    if (std::any_of(findings.begin(), findings.end(), [](const auto& f) { return f.hasVerifiedPattern(); }))
        return false;
    return std::any_of(findings.begin(), findings.end(), [](const auto& f) { return !f.missingTerms.isEmpty(); });
}

QString buildPromptSection(const QList<AiReferenceRepoFindings>& findings, const QStringList& anchors,
                           const QList<AiReferenceMention>& mentions, bool clarify, const QStringList& terms)
{
    QStringList lines{QStringLiteral("## Reference lookup (verified — Orvane pre-check)"),
                      QStringLiteral("The user named an external repo to mirror. Prefer these facts over local symbol "
                                     "names that merely match a typo.")};
    if (!terms.isEmpty())
        lines.append(QStringLiteral("Search terms: ") + terms.join(QStringLiteral(", ")));
    for (const auto& mention : mentions) {
        if (mention.resolved())
            lines.append(QStringLiteral("- ") + mention.name + QStringLiteral(": RESOLVED at ") + *mention.rootPath);
        else
            lines.append(QStringLiteral("- ") + mention.name +
                         QStringLiteral(": NOT FOUND on disk (checked sibling / refs / linked projects)"));
    }
    for (const auto& finding : findings) {
        lines.append(QStringLiteral("### ") + finding.label);
        if (!finding.dependencyHits.isEmpty())
            lines.append(QStringLiteral("Dependency hits: ") + finding.dependencyHits.join(QStringLiteral(", ")));
        if (!finding.fileHits.isEmpty()) {
            lines.append(QStringLiteral("File hits:"));
            for (const QString& hit : finding.fileHits.mid(0, 8))
                lines.append(QStringLiteral("  - ") + hit);
        }
        if (!finding.missingTerms.isEmpty())
            lines.append(QStringLiteral("TERM NOT FOUND in ") + finding.label + QStringLiteral(": ") +
                         finding.missingTerms.join(QStringLiteral(", ")));
        if (!finding.closeAlternatives.isEmpty())
            lines.append(QStringLiteral("Close alternatives in ") + finding.label + QStringLiteral(": ") +
                         finding.closeAlternatives.join(QStringLiteral(", ")));
    }
    if (!anchors.isEmpty()) {
        lines.append(QStringLiteral("Local-only anchors in the CURRENT project (suspect):"));
        for (const QString& anchor : anchors.mid(0, 6))
            lines.append(QStringLiteral("  - ") + anchor);
        lines.append(QStringLiteral("Do NOT treat local-only anchors as confirmation of the user term when the named "
                                    "reference repo disagrees."));
    }
    if (clarify)
        lines.append(QStringLiteral("CLARIFICATION REQUIRED — emit ```orvane-question``` and WAIT. Do not edit files "
                                    "until the user confirms."));
    else if (std::any_of(findings.begin(), findings.end(), [](const auto& f) { return f.hasVerifiedPattern(); }))
        lines.append(QStringLiteral("Verified pattern present — mirror deps + init/wiring from the reference; do not "
                                    "invent a different feature from local name matches."));
    return jsTrim(lines.join(u'\n'));
}

AiReferenceClarification buildClarification(const QList<AiReferenceRepoFindings>& findings,
                                            const QStringList& anchors, const QList<AiReferenceMention>& mentions,
                                            const QStringList& terms)
{
    const QString names = distinct(mentionNames(mentions)).join(QStringLiteral(", "));
    const QString wanted = terms.isEmpty() ? QStringLiteral("that pattern") : terms.join(QStringLiteral(" / "));
    QStringList reasons;
    for (const auto& finding : findings) {
        if (!finding.closeAlternatives.isEmpty())
            reasons.append(QStringLiteral("In ") + names + QStringLiteral(" I found: ") +
                           finding.closeAlternatives.mid(0, 3).join(QStringLiteral(", ")));
        if (!finding.dependencyHits.isEmpty())
            reasons.append(QStringLiteral("Matching deps: ") +
                           finding.dependencyHits.mid(0, 3).join(QStringLiteral(", ")));
        if (!finding.missingTerms.isEmpty())
            reasons.append(QStringLiteral("No matches for \"") + finding.missingTerms.join(QStringLiteral(", ")) +
                           QStringLiteral("\" in ") + finding.label);
    }
    if (!anchors.isEmpty()) {
        const QString first = anchors.first();
        const qsizetype dash = first.indexOf(QStringLiteral(" — "));
        reasons.append(QStringLiteral("In this project, \"") + wanted +
                       QStringLiteral("\" only matches local UI/symbols (e.g. ") +
                       (dash >= 0 ? first.left(dash) : first) + QStringLiteral(") — not the named reference."));
    }
    for (const auto& mention : mentions)
        if (!mention.resolved())
            reasons.append(QStringLiteral("Could not find \"") + mention.name +
                           QStringLiteral("\" as a sibling / linked folder on disk."));

    AiReferenceClarification out;
    out.prompt = QStringLiteral("I checked ") + names + QStringLiteral(" for \"") + wanted +
                 QStringLiteral("\" and it doesn't look like a match. What should I mirror?");
    const auto add = [&](const QString& id, const QString& label, const QString& description) {
        if (std::any_of(out.options.begin(), out.options.end(), [&](const auto& o) { return o.id == id; }))
            return;
        out.options.append({id, label, description, false});
    };
    static const JsRegex nonWord(uR"([^a-z0-9]+)");
    for (const auto& finding : findings)
        for (const QString& name : finding.closeAlternatives + finding.dependencyHits)
            add(QStringLiteral("alt_") + nonWord.replaceAll(name.toLower(), u"_"), name,
                QStringLiteral("Mirror ") + name + QStringLiteral(" from ") + finding.label);
    if (!anchors.isEmpty())
        add(QStringLiteral("local_anchor"), QStringLiteral("Keep the local match in this project"), anchors.first());
    add(QStringLiteral("as_typed"), QStringLiteral("Use exactly what I typed"), wanted);
    if (!out.options.isEmpty())
        out.options.first().recommended = true;
    add(QStringLiteral("other"), QStringLiteral("Something else"), QStringLiteral("I'll type the correct name"));

    QStringList lines{out.prompt, QString()};
    for (const QString& reason : reasons.mid(0, 5))
        lines.append(QStringLiteral("- ") + reason);
    lines.append(QString());
    lines.append(QStringLiteral("```orvane-question"));
    lines.append(QStringLiteral("{"));
    lines.append(QStringLiteral("  \"id\": \"reference_lookup_clarify\","));
    lines.append(QStringLiteral("  \"prompt\": ") + JsJson::quote(out.prompt) + u',');
    lines.append(QStringLiteral("  \"options\": ["));
    for (qsizetype i = 0; i < out.options.size(); ++i) {
        const auto& option = out.options[i];
        QString line = QStringLiteral("    {\"id\": ") + JsJson::quote(option.id) + QStringLiteral(", \"label\": ") +
                       JsJson::quote(option.label);
        if (option.description && !option.description->isEmpty())
            line += QStringLiteral(", \"description\": ") + JsJson::quote(*option.description);
        if (option.recommended)
            line += QStringLiteral(", \"recommended\": true");
        line += u'}';
        if (i + 1 < out.options.size())
            line += u',';
        lines.append(line);
    }
    lines.append(QStringLiteral("  ],"));
    lines.append(QStringLiteral("  \"allowCustom\": true,"));
    lines.append(QStringLiteral("  \"multiSelect\": false"));
    lines.append(QStringLiteral("}"));
    lines.append(QStringLiteral("```"));
    out.markdown = jsTrim(lines.join(u'\n'));
    return out;
}

bool shouldRunForMessage(const QStringList& contextChipPaths, const QStringList& editedFilePaths,
                         const QStringList& conversationTexts, const QString& message)
{
    if (jsIsBlank(message))
        return false;
    if (mentionsKnownRepo(message) || pathTokenPattern().hasMatch(message))
        return true;
    if (std::any_of(contextChipPaths.begin(), contextChipPaths.end(), [](const QString& p) { return !jsIsBlank(p); }))
        return true;
    if (!followUpReferencePattern().hasMatch(message))
        return false;
    return !editedFilePaths.isEmpty() || !conversationTexts.isEmpty();
}

AiReferenceLookupResult lookup(const QStringList& contextChipPaths, const QStringList& editedFilePaths,
                               const AiLinkedProjects& linkedProjects, const QString& projectRoot,
                               const QString& message)
{
    const QString text = jsTrim(message);
    const QString root = jsTrim(projectRoot);
    AiReferenceLookupResult result;
    if (text.isEmpty() || root.isEmpty())
        return result;
    result.mentions = detectMentions(linkedProjects, root, text);
    if (result.mentions.isEmpty())
        return result;
    const QStringList terms =
        enrichSearchTerms(extractSearchTerms(mentionNames(result.mentions), text), contextChipPaths, editedFilePaths);
    QStringList resolvedRoots;
    for (const auto& mention : result.mentions) {
        if (!mention.resolved())
            continue;
        resolvedRoots.append(*mention.rootPath);
        result.repoFindings.append(scanRepo(mention.name, *mention.rootPath, terms));
    }
    if (!terms.isEmpty())
        result.localAnchors = scanLocalAnchors(distinct(resolvedRoots), root, terms);
    result.needsClarification = shouldClarify(result.repoFindings, result.localAnchors, result.mentions, terms);
    result.promptSection =
        buildPromptSection(result.repoFindings, result.localAnchors, result.mentions, result.needsClarification, terms);
    if (result.needsClarification) {
        const auto clarification = buildClarification(result.repoFindings, result.localAnchors, result.mentions, terms);
        result.clarificationMarkdown = clarification.markdown;
        result.clarificationPrompt = clarification.prompt;
    }
    return result;
}

} // namespace AiReferenceLookupHelper

QStringList AiReferenceLookupResult::acceptanceHints() const
{
    QStringList hints;
    for (const auto& finding : repoFindings) {
        if (!finding.hasVerifiedPattern())
            continue;
        const QString joined = (finding.dependencyHits + finding.fileHits.mid(0, 2)).mid(0, 3).join(QStringLiteral("; "));
        if (!joined.isEmpty())
            hints.append(QStringLiteral("Mirror verified reference pattern from ") + finding.label + QStringLiteral(": ") +
                         joined);
    }
    return hints;
}

QStringList AiReferenceLookupResult::preferredTodos() const
{
    if (needsClarification) {
        QStringList names;
        for (const auto& mention : mentions)
            if (!names.contains(mention.name))
                names.append(mention.name);
        return {QStringLiteral("Confirm which pattern to mirror from ") + names.join(QStringLiteral(", "))};
    }
    QStringList todos;
    for (const auto& finding : repoFindings) {
        if (finding.hasVerifiedPattern()) {
            QString todo = QStringLiteral("Mirror verified pattern from ") + finding.label;
            if (!finding.dependencyHits.isEmpty())
                todo += QStringLiteral(": ") + finding.dependencyHits.first();
            todos.append(todo);
        } else if (!finding.missingTerms.isEmpty()) {
            todos.append(QStringLiteral("Verify reference: search ") + finding.label + QStringLiteral(" for ") +
                         finding.missingTerms.join(QStringLiteral(", ")));
        }
    }
    return todos.mid(0, 3);
}
