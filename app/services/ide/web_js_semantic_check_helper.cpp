// Runtime mistakes in the hand-written JavaScript of a plain web site that a syntax check cannot see.
#include "services/ide/web_js_semantic_check_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/source_scan/source_line_index.h"
#include "services/ide/web_check_diagnostic.h"
#include "services/ide/web_check_files.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using Severity = WebCheckSeverity;

// A map that keeps the order in which paths were added.
struct OrderedSources {
    // The list keeps the order and the set answers whether a path is known; add is what keeps the
    // two in step.
    QList<QPair<QString, QString>> entries;
    QSet<QString> paths;

    void add(const QString& path, const QString& text)
    {
        // The first text given for a path stays. collectSources adds the overrides before the disk
        // files, so an unsaved text wins over the saved one.
        if (paths.contains(path))
            return;
        paths.insert(path);
        entries.append({path, text});
    }
};

// Case does not matter: App.JS is taken, while main.cjs and view.jsx are not.
bool isScriptPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(u".js") || lower.endsWith(u".mjs");
}

bool isSheetPath(const QString& path)
{
    return path.toLower().endsWith(u".css");
}

bool isPagePath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(u".html") || lower.endsWith(u".htm");
}

// Every file below the root outside node_modules and .git folders (at any
// depth): no script, sheet or page of the site lives there.
QStringList filesOutsideDependencies(const QString& root)
{
    QStringList files;
    WebCheckFiles::walk(root, {[](const QString& name, const QString&) { return name != u"node_modules" && name != u".git"; },
                               [&files](const QString& relative) {
                                   files.append(relative);
                                   return true;
                               }});
    return files;
}

QStringList collectJsRelativePaths(const QMap<QString, QString>& overrides, const QStringList& files)
{
    // The set also merges a script that is both overridden and on disk, and its order makes the
    // cut below the same on every run.
    std::set<QString> paths; // ascending by character codes
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (isScriptPath(it.key()))
            paths.insert(it.key());
    }
    for (const QString& relative : files) {
        if (isScriptPath(relative))
            paths.insert(relative);
    }
    QStringList list;
    for (const QString& path : paths) {
        // The limit counts the merged list, so an overridden script has no priority: beyond
        // maxScripts the paths that sort last are left out, whether they are open in the editor or
        // not.
        if (list.size() >= WebJsSemanticCheckHelper::maxScripts)
            break;
        list.append(path);
    }
    return list;
}

// Overrides come first in key order, then disk files in walk order. checkProject relies on this
// order when it falls back to the first sheet.
OrderedSources collectSources(const QMap<QString, QString>& overrides, const QStringList& files, const QString& root,
                              bool (*accepts)(const QString&))
{
    OrderedSources sources;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (accepts(it.key()))
            sources.add(it.key(), it.value());
    }
    for (const QString& relative : files) {
        // Testing the path first saves reading a file whose text add would drop. An unreadable
        // file stays in the list with an empty text, so it matches no pattern but can still be
        // named as the sheet to change.
        if (accepts(relative) && !sources.paths.contains(relative))
            sources.add(relative, WebCheckFiles::readUtf8(WebCheckFiles::under(root, relative)).value_or(QString()));
    }
    return sources;
}

// "\" made "/", empty and "." segments dropped, ".." taking back one segment
// (and dropped at the top).
QString normalizePath(const QString& path)
{
    QString slashed = path;
    slashed.replace(u'\\', u'/');
    QStringList segments;
    for (const QString& segment : slashed.split(u'/')) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            // At the top there is nothing to take back, so ../../a.js seen from src gives a.js and
            // the result never leaves the root.
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    return segments.join(u'/');
}

// Resolves the specifier against the importer's folder and tries the possible files in turn. From
// src/js/main.js, ../lib/util becomes src/lib/util, and then src/lib/util.js, src/lib/util.mjs and
// src/lib/util/index.js are tried.
bool relativeImportExists(const QString& importer, const QMap<QString, QString>& overrides, const QString& root,
                          const QString& specifier)
{
    const qsizetype slash = importer.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : importer.left(slash);
    const QString target = normalizePath(folder.isEmpty() ? specifier : folder + u'/' + specifier);
    QStringList candidates{target};
    const QString lower = target.toLower();
    // A target with one of these endings is looked up only as written. Another dot does not count
    // as an ending: ./chart.min is also tried as chart.min.js.
    if (!lower.endsWith(u".js") && !lower.endsWith(u".mjs") && !lower.endsWith(u".json") && !lower.endsWith(u".css"))
        candidates << target + u".js"_s << target + u".mjs"_s << target + u"/index.js"_s;
    for (const QString& candidate : candidates) {
        // The target is empty when the specifier leads back to the root itself, as ../. does from
        // js/main.js.
        if (candidate.isEmpty())
            continue;
        // A file that exists only as an unsaved text counts as present.
        if (overrides.contains(candidate) || WebCheckFiles::isFile(WebCheckFiles::under(root, candidate)))
            return true;
    }
    return false;
}

// Runs five rules over the script as plain text, without parsing it. Findings are appended rule by
// rule, so they are not in line order across rules. The patterns are static, built at the first
// call and reused for later files.
void checkFileJsHygiene(QList<AnalyzerDiagnosticModel>& out, const QMap<QString, QString>& overrides,
                        const QString& path, const QString& root, const QString& text)
{
    // Finds el.removeEventListener('scroll', this.onScroll.bind(this)): bind returns a new
    // function at each call, so the one passed here is not the one that was added.
    static const JsRegex removeListenerBind(u"removeEventListener\\s*\\(\\s*[^,]{1,500},\\s*[^)]{0,500}\\.bind\\s*\\(", JsRegex::Bounded);
    // Takes scale(dpr, dpr) as well as scale(Math.min(window.devicePixelRatio, 2)).
    static const JsRegex canvasScaleDpr(
        u"\\.(?:scale)\\s*\\(\\s*(?:dpr|devicePixelRatio|Math\\.min\\s*\\(\\s*(?:window\\.)?devicePixelRatio)", JsRegex::Bounded);
    static const JsRegex setTransform(u"\\.setTransform\\s*\\(", JsRegex::Bounded);
    // Finds scrollY / (body.scrollHeight - innerHeight) and scrollTop / maxScroll. On a page that
    // cannot scroll both divide 0 by 0.
    static const JsRegex scrollDivZero(
        u"(?:scrollY|pageYOffset|scrollTop)\\s*/\\s*(?:\\([^)]{0,500}(?:scrollHeight|clientHeight)[^)]{0,500}\\)|maxScroll\\b)", JsRegex::Bounded);
    // Forms accepted as a guard: a comparison of maxScroll with 0, Math.max(1, ...), a ||
    // fallback, or a condition that starts with one of the two names.
    static const JsRegex scrollGuard(
        u"maxScroll\\s*(?:>|===?)\\s*0|Math\\.max\\s*\\(\\s*1\\s*,|(?:scrollHeight|maxScroll)\\s*\\|\\||(?:if|&&|\\?)\\s*\\(?\\s*(?:maxScroll|scrollHeight)", JsRegex::Bounded);
    // Group 1 is the specifier, which must start with ./ or ../, so package names and absolute
    // paths are not looked up.
    static const JsRegex relativeImport(u"(?:from\\s+|import\\s*\\(\\s*)['\"](\\.\\.?/[^'\"]{1,500})['\"]", JsRegex::Bounded);
    // The dot must follow the closing bracket directly, so querySelector('#menu')?.focus() does
    // not match.
    static const JsRegex querySelectorChain(
        u"(?:document|[\\w$]+)\\.querySelector(?:All)?\\s*\\([^)]{0,500}\\)\\s*\\.\\s*(?:addEventListener|textContent|innerHTML|style|classList|focus|click)\\b", JsRegex::Bounded);
    // The back reference ties the use to the variable just declared, and only in the next
    // statement: const menu = document.querySelector('#m'); menu.style matches, but an if (menu)
    // in between prevents it.
    static const JsRegex querySelectorAssignUse(
        u"(?:const|let|var)\\s+(\\w+)\\s*=\\s*(?:document|[\\w$]+)\\.querySelector\\s*\\([^;]{1,500};\\s*\\1\\s*\\.\\s*(?:addEventListener|textContent|innerHTML|style|classList)\\b",
        JsRegex::Multiline | JsRegex::Bounded);

    const SourceLineIndex lines(text);
    auto lineOf = [&lines](qsizetype offset) { return lines.at(offset).first; };

    for (const JsRegexMatch& match : removeListenerBind.allMatches(text)) {
        out.append(webCheckDiagnostic(
            path, lineOf(match.start()),
            u"removeEventListener with .bind() creates a new function — the listener is never removed; store the bound handler once"_s,
            Severity::warning));
    }

    // Reports the first scale only, and a single setTransform anywhere in the file silences the
    // rule.
    if (JsRegexMatch scale = canvasScaleDpr.match(text); scale.hasMatch() && !setTransform.hasMatch(text)) {
        out.append(webCheckDiagnostic(
            path, lineOf(scale.start()),
            u"Canvas 2D ctx.scale(dpr) without setTransform — repeated resize compounds the transform; use setTransform(dpr, 0, 0, dpr, 0, 0)"_s,
            Severity::warning));
    }

    for (const JsRegexMatch& match : scrollDivZero.allMatches(text)) {
        // A guard counts only near the division, from 120 characters before to 80 after. For a
        // match at 50 to 80 in a text of 1000, the window is 0 to 160, clamped at the start.
        const qsizetype from = std::max<qsizetype>(0, match.start() - 120);
        const qsizetype to = std::min<qsizetype>(text.size(), match.end() + 80);
        if (scrollGuard.hasMatch(text.mid(from, to - from)))
            continue;
        out.append(webCheckDiagnostic(
            path, lineOf(match.start()),
            u"Scroll progress divides by maxScroll / (scrollHeight - innerHeight) with no > 0 guard — yields NaN when page is not scrollable"_s,
            Severity::warning));
    }

    for (const JsRegexMatch& match : relativeImport.allMatches(text)) {
        const QString specifier = match.captured(1);
        if (specifier.isEmpty() || relativeImportExists(path, overrides, root, specifier))
            continue;
        out.append(webCheckDiagnostic(path, lineOf(match.start()),
                                      u"Unresolved relative import \""_s + specifier + u"\" — target file is missing"_s,
                                      Severity::error));
    }

    // One budget for both patterns, with chained calls reported first. Using it up returns from
    // the function, so a rule placed after this loop would be skipped for such files.
    int budget = WebJsSemanticCheckHelper::maxQuerySelectorWarningsPerFile;
    for (const JsRegex* pattern : {&querySelectorChain, &querySelectorAssignUse}) {
        for (const JsRegexMatch& match : pattern->allMatches(text)) {
            if (budget == 0)
                return;
            --budget;
            out.append(webCheckDiagnostic(path, lineOf(match.start()),
                                          u"querySelector result used without a null check — guard before calling methods"_s,
                                          Severity::warning));
        }
    }
}

void checkCanvasA11y(const OrderedSources& pages, QList<AnalyzerDiagnosticModel>& out)
{
    static const JsRegex canvasTag(u"<canvas\\b[^>]{0,2000}>", JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const JsRegex canvasA11y(u"<canvas\\b[^>]{0,2000}(?:aria-hidden|aria-label|role\\s*=\\s*['\"]img['\"]|aria-labelledby)",
                                    JsRegex::CaseInsensitive);
    static const JsRegex canvasFallback(u"^\\s*[^<\\s]|</canvas>\\s*<[^>]+(?:fallback|poster|aria-)", JsRegex::CaseInsensitive | JsRegex::Bounded);
    for (const auto& [path, text] : pages.entries) {
        const QList<JsRegexMatch> tags = canvasTag.allMatches(text);
        if (tags.isEmpty())
            continue;
        // Built only for pages that have a canvas, as it is of no use to the others.
        const SourceLineIndex lines(text);
        for (const JsRegexMatch& tag : tags) {
            // Tests the matched tag alone, so an attribute on a neighbouring element does not
            // excuse the canvas. aria-hidden is accepted like a label.
            if (canvasA11y.hasMatch(tag.captured()))
                continue;
            // The slice starts right after the tag, which is what the pattern's ^ stands for. Text
            // there, as in <canvas>Sales chart</canvas>, is enough, and so is a following element
            // whose tag mentions fallback, poster or aria-.
            if (canvasFallback.hasMatch(text.mid(tag.end(), 200)))
                continue;
            out.append(webCheckDiagnostic(path, lines.at(tag.start()).first,
                                          u"<canvas> used without aria-hidden / aria-label or accessible fallback text"_s,
                                          Severity::warning));
        }
    }
}

} // namespace

// Appends to the list without clearing it. The per-file rules come first, then the page rule, and
// last the motion rule, which needs all scripts and sheets together.
void WebJsSemanticCheckHelper::checkProject(const QMap<QString, QString>& rawOverrides, QList<AnalyzerDiagnosticModel>& out,
                                            const QString& root)
{
    // Has to come first: the lookups below compare these keys with the walk's relative paths,
    // which use / and have no leading slash.
    const QMap<QString, QString> overrides = WebCheckFiles::normalizeOverrides(rawOverrides);
    // One walk serves scripts, sheets and pages. Without a root folder the checks still run on the
    // overrides alone.
    const QStringList files = WebCheckFiles::isDir(root) ? filesOutsideDependencies(root) : QStringList();
    const QStringList scriptPaths = collectJsRelativePaths(overrides, files);
    const OrderedSources sheets = collectSources(overrides, files, root, isSheetPath);
    const OrderedSources pages = collectSources(overrides, files, root, isPagePath);

    QList<QPair<QString, QString>> scripts;
    for (const QString& path : scriptPaths) {
        // An override replaces the disk text even when it is empty, so a script cleared in the
        // editor is skipped below and not judged by its saved text.
        std::optional<QString> text = overrides.contains(path) ? std::optional<QString>(overrides.value(path))
                                                               : WebCheckFiles::readUtf8(WebCheckFiles::under(root, path));
        if (text && !text->isEmpty())
            scripts.append({path, *text});
    }

    static const JsRegex continuousAnimation(u"requestAnimationFrame\\s*\\(", JsRegex::Bounded);
    static const JsRegex prefersReducedMotion(u"@media\\s*\\(\\s*prefers-reduced-motion", JsRegex::CaseInsensitive | JsRegex::Bounded);
    // Both questions are asked of the project as a whole: a single script that animates is enough,
    // and one sheet with the media rule answers for all of them.
    const bool animates = std::any_of(scripts.cbegin(), scripts.cend(),
                                      [](const auto& script) { return continuousAnimation.hasMatch(script.second); });
    const bool reducesMotion = std::any_of(sheets.entries.cbegin(), sheets.entries.cend(),
                                           [](const auto& sheet) { return prefersReducedMotion.hasMatch(sheet.second); });

    for (const auto& [path, text] : scripts)
        checkFileJsHygiene(out, overrides, path, root, text);

    checkCanvasA11y(pages, out);

    if (animates && !reducesMotion) {
        QString target = u"src/styles/base.css"_s;
        if (!sheets.entries.isEmpty()) {
            target = sheets.entries.first().first;
            for (const auto& sheet : sheets.entries) {
                if (sheet.first.endsWith(u"base.css")) {
                    target = sheet.first;
                    break;
                }
            }
        }
        out.append(webCheckDiagnostic(
            target, 1,
            u"JS runs continuous animation (requestAnimationFrame) but CSS has no @media (prefers-reduced-motion) — add a reduce rule"_s,
            Severity::warning));
    }
}
