// The static checker of a web project folder (plain, premium, scroll and Next.js sites).
#include "services/ide/web_project_check_helper.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/error/error_text.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/source_scan/source_line_index.h"
#include "services/ide/web_check_diagnostic.h"
#include "services/ide/web_check_files.h"
#include "services/ide/web_js_semantic_check_helper.h"
#include "services/preview/web_npm_preview_helper.h"
#include "services/preview/next_project_helper.h"
#include "services/project/project_new_file_types_helper.h"
#include "services/runtime/web_type_script_check_helper.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace {

using Severity = WebCheckSeverity;

bool exists(const QString& root, const QString& relativePath)
{
    return WebCheckFiles::isFile(WebCheckFiles::under(root, relativePath));
}

// The analyzer's issues as diagnostics at column 1; information is left out.
void appendSyntaxIssues(QList<AnalyzerDiagnosticModel>& out, const QString& path, const QList<CodeIssue>& issues)
{
    for (const CodeIssue& issue : issues) {
        if (issue.type == CodeIssueType::info)
            continue;
        // Every type other than information and error becomes a warning, so a new issue type would
        // show up as a warning without a change here.
        out.append(webCheckDiagnostic(path, issue.line, issue.message,
                                      issue.type == CodeIssueType::error ? Severity::error : Severity::warning));
    }
}

} // namespace

// The tests run from the strongest sign to the weakest, and the first that decides wins. A
// pubspec.yaml rules the folder out even when an index.html lies beside it. A package.json alone
// is not enough: it needs an app or pages folder or a next.config file directly under the root, so
// a folder with only package.json and src/app is refused.
bool WebProjectCheckHelper::isWebProjectRoot(const QString& root)
{
    if (exists(root, u"pubspec.yaml"_s))
        return false;
    if (exists(root, u"index.html"_s))
        return true;
    if (!exists(root, u"package.json"_s))
        return false;
    if (WebCheckFiles::isDir(WebCheckFiles::under(root, u"app"_s)) || WebCheckFiles::isDir(WebCheckFiles::under(root, u"pages"_s)))
        return true;
    for (const QString& name : {u"next.config.ts"_s, u"next.config.js"_s, u"next.config.mjs"_s}) {
        if (exists(root, name))
            return true;
    }
    return false;
}

int WebProjectCheckHelper::lineNumberAt(const QString& text, qsizetype offset)
{
    if (offset < 1)
        return 1;
    // The offset is clamped because first() requires a length within the text; an offset past the
    // end gives the last line.
    return int(QStringView(text).first(std::min(offset, text.size())).count(u'\n')) + 1;
}

QString WebProjectCheckHelper::relativePath(const QString& root, const QString& path)
{
    QString normalizedRoot = root;
    normalizedRoot.replace(u'\\', u'/');
    QString normalizedPath = path;
    normalizedPath.replace(u'\\', u'/');
    // The slash belongs to the prefix so that a sibling folder does not match: with root
    // "/w/site", the path "/w/site2/a.css" does not start with "/w/site/" and comes back
    // unchanged. The comparison is case-sensitive.
    const QString prefix = normalizedRoot + u'/';
    if (normalizedPath.startsWith(prefix))
        return normalizedPath.mid(prefix.size());
    return path;
}

std::optional<QString> WebProjectCheckHelper::readRelativeSource(const WebContentOverrides& overrides, const QString& root,
                                                                 const QString& relativePath)
{
    // The keys are normalised one by one because a direct map lookup would miss a key written with
    // "\" or a leading "/". The relativePath argument is compared as given, so callers must pass
    // it in normalised form. If two keys normalise to the same path, the first in map order wins.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // An override with empty text is still a hit, so an emptied unsaved file does not fall
        // back to its content on disk.
        if (WebCheckFiles::normalizeKey(it.key()) == relativePath)
            return it.value();
    }
    return WebCheckFiles::readUtf8(WebCheckFiles::under(root, relativePath));
}

bool WebProjectCheckHelper::isCssPath(const QString& path)
{
    return path.toLower().endsWith(u".css");
}

bool WebProjectCheckHelper::isHtmlPath(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(u".html") || lower.endsWith(u".htm");
}

QString WebProjectCheckHelper::readProjectTypeId(const QString& root)
{
    const QString fallback = u"web_premium"_s;
    const std::optional<QString> text = WebCheckFiles::readUtf8(WebCheckFiles::under(root, u".orvane/stack-meta.json"_s));
    if (!text)
        return fallback;
    // The parse result is tested with is_discarded(), so malformed JSON takes the fallback like a
    // missing file, and so does a valid document that is not an object, such as an array.
    const nlohmann::ordered_json meta = JsJson::parse(*text);
    if (meta.is_discarded() || !meta.is_object())
        return fallback;
    auto id = meta.find("projectTypeId");
    if (id == meta.end() || id->is_null())
        return fallback;
    if (id->is_string())
        return QString::fromStdString(id->get<std::string>());
    // An id that is neither a string nor null is returned as its JSON text, so a number 7 becomes
    // "7" and not the fallback.
    return JsJson::stringify(*id);
}

void WebProjectCheckHelper::checkNextAppEntry(QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    static const QStringList entries{
        u"app/page.tsx"_s,       u"app/page.jsx"_s,       u"app/page.js"_s,       u"app/page.ts"_s,
        u"src/app/page.tsx"_s,   u"src/app/page.jsx"_s,   u"src/app/page.js"_s,   u"src/app/page.ts"_s,
        u"pages/index.tsx"_s,    u"pages/index.jsx"_s,    u"pages/index.js"_s,    u"pages/index.ts"_s,
        u"src/pages/index.tsx"_s, u"src/pages/index.jsx"_s, u"src/pages/index.js"_s, u"src/pages/index.ts"_s,
    };
    // One entry page from either router is enough, with or without the src folder. When none
    // exists, the finding is placed on app/page.tsx although that file is absent.
    for (const QString& entry : entries) {
        if (exists(root, entry))
            return;
    }
    out.append(webCheckDiagnostic(u"app/page.tsx"_s, 1,
                                  u"Missing Next.js entry page (app/page.tsx or pages/index.*) — preview cannot render without it"_s,
                                  Severity::error));
}

void WebProjectCheckHelper::checkImportMaps(QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    for (const QString& relative : WebCheckFiles::listAll(root)) {
        if (!isHtmlPath(relative))
            continue;
        // An unreadable page is skipped; the rest of the pipeline goes on.
        const std::optional<QString> text = WebCheckFiles::readUtf8(WebCheckFiles::under(root, relative));
        if (!text)
            continue;
        for (const ImportMapScriptInfo& script : WebNpmPreviewHelper::findImportMapScripts(*text)) {
            const int line = lineNumberAt(*text, script.start);
            // Validity is tested before ownership, so a block with broken JSON is an error whoever
            // wrote it. A valid block gives a warning unless it is managed, and a valid managed
            // block gives nothing.
            if (!script.validJsonObject) {
                out.append(webCheckDiagnostic(
                    relative, line,
                    u"Invalid import map JSON — module scripts may fail to load; remove this block and let Orvane preview inject npm packages"_s,
                    Severity::error));
            } else if (!script.managed) {
                out.append(webCheckDiagnostic(
                    relative, line,
                    u"Hand-written import map — do not add import maps in HTML; Orvane preview injects a managed map for npm packages"_s,
                    Severity::warning));
            }
        }
    }
}

// Yields two kinds of finding: one warning for each 100vw width, and at most one for the whole
// site when no sheet clips sideways overflow. The sheets are those under src/styles and those
// directly in the root; CSS elsewhere is not read here.
void WebProjectCheckHelper::checkHorizontalPageScrollRisks(QList<AnalyzerDiagnosticModel>& out, const QString& root)
{
    QStringList sheets;
    const QString styles = WebCheckFiles::under(root, u"src/styles"_s);
    if (WebCheckFiles::isDir(styles)) {
        for (const QString& relative : WebCheckFiles::listAll(styles)) {
            // The listing is relative to src/styles, so the folder is put back in front to make
            // the path relative to the project, as reading and reporting need it.
            if (isCssPath(relative))
                sheets.append(u"src/styles/"_s + relative);
        }
    }
    for (const QString& name : WebCheckFiles::fileNames(root)) {
        if (isCssPath(name))
            sheets.append(name);
    }
    // Without a sheet there is no file to attach the missing-overflow warning to, and
    // sheets.first() below relies on a non-empty list.
    if (sheets.isEmpty())
        return;
    // The property name is captured so a match is reported at its own line,
    // not at the character before it.
    static const JsRegex wideWidth(u"(?:^|[^\\w-])((?:min-|max-)?width\\s*:\\s*[^;{\\n]{0,500}\\b100vw\\b)",
                                   JsRegex::CaseInsensitive | JsRegex::Bounded);
    // Excluding "}" keeps the declaration inside the rule that html or body opens: "html, body {
    // margin: 0; overflow-x: hidden }" matches, but "body { margin: 0 } .x { overflow-x: hidden }"
    // does not.
    static const JsRegex clipping(u"(?:html|body)[^{]{0,2000}\\{[^}]{0,5000}overflow-x\\s*:\\s*hidden",
                                  JsRegex::CaseInsensitive | JsRegex::DotAll | JsRegex::Bounded);
    bool clipped = false;
    for (const QString& sheet : sheets) {
        const std::optional<QString> text = WebCheckFiles::readUtf8(WebCheckFiles::under(root, sheet));
        if (!text)
            continue;
        // This must stay ahead of the early continue below, since a sheet without any wide width
        // may be the one that holds the clipping rule.
        if (clipping.hasMatch(*text))
            clipped = true;
        // The pattern takes min-width and max-width too, and 100vw inside an expression, as in
        // "min-width: calc(100vw - 20px)". A custom property such as "--hero-width: 100vw" is
        // passed over because a hyphen stands before "width".
        const QList<JsRegexMatch> matches = wideWidth.allMatches(*text);
        if (matches.isEmpty())
            continue;
        const SourceLineIndex lines(*text);
        for (const JsRegexMatch& match : matches) {
            out.append(webCheckDiagnostic(
                sheet, lines.at(match.start(1)).first,
                u"width: 100vw often causes horizontal page scroll (includes scrollbar gutter); use width: 100% and overflow-x: hidden on html, body"_s,
                Severity::warning));
        }
    }
    if (clipped)
        return;
    // The first sheet is the default place for the warning; a path ending in base.css replaces it.
    // Sheets under src/styles were added first, so they win over those in the root.
    QString target = sheets.first();
    for (const QString& sheet : sheets) {
        if (sheet.endsWith(u"base.css")) {
            target = sheet;
            break;
        }
    }
    out.append(webCheckDiagnostic(
        target, 1,
        u"Missing overflow-x: hidden on html/body — page can scroll left/right when content overflows; add it in base.css"_s,
        Severity::warning));
}

void WebProjectCheckHelper::checkPackageJson(QList<AnalyzerDiagnosticModel>& out, const QString& root, bool isNext)
{
    const QString path = WebCheckFiles::under(root, u"package.json"_s);
    // A missing package.json is no finding. The test comes before the read because readUtf8 gives
    // no text for a missing file and an unreadable one alike, and the latter is reported below as
    // invalid.
    if (!WebCheckFiles::isFile(path))
        return;
    const std::optional<QString> text = WebCheckFiles::readUtf8(path);
    if (!text || JsJson::parse(*text).is_discarded()) {
        out.append(webCheckDiagnostic(u"package.json"_s, 1, u"package.json is not valid JSON"_s, Severity::error));
        return;
    }
    // A text search for the quoted key, so it does not matter which dependency section holds it.
    // The closing quote must follow directly, so "gsap-extra": does not count.
    static const JsRegex gsap(u"\"gsap\"\\s*:", JsRegex::Bounded);
    if (isNext && !gsap.hasMatch(*text)) {
        out.append(webCheckDiagnostic(
            u"package.json"_s, 1,
            u"Missing gsap dependency — Orvane marketing sites require the GSAP motion pack (Webflow / Awwwards parity)"_s,
            Severity::error));
    }
}

// The well-known entry files go first so that they stay within the limit in a large project; the
// walk then fills the remaining places. The order of this list is also the order of the syntax
// findings.
QStringList WebProjectCheckHelper::collectSourceFiles(const QString& root)
{
    static const QStringList priority{u"index.html"_s,           u"src/main.js"_s,       u"src/styles/base.css"_s,
                                      u"src/styles/components.css"_s, u"src/styles/main.css"_s, u"src/styles/tokens.css"_s};
    QStringList files;
    for (const QString& relative : priority) {
        if (exists(root, relative))
            files.append(relative);
    }
    auto accepted = [](const QString& relative) {
        const QString lower = relative.toLower();
        return isHtmlPath(lower) || isCssPath(lower) || ProjectNewFileTypesHelper::isScriptSyntaxPath(lower)
               || lower.endsWith(u".json");
    };
    // The walk callback appends before it compares the size, so a list that is already full must
    // not reach it. With six priority names and a limit of 60 this matters only if the limit is
    // lowered.
    if (files.size() >= maxSourceFiles)
        return files.mid(0, maxSourceFiles);
    // No file below node_modules or .git is accepted, so those folders are
    // not entered at all.
    WebCheckFiles::walk(root, {[](const QString& name, const QString&) {
                                   return name.compare(u"node_modules", Qt::CaseInsensitive) != 0
                                          && name.compare(u".git", Qt::CaseInsensitive) != 0;
                               },
                               [&files, &accepted](const QString& relative) {
                                   // The walk meets the priority files again, and the contains
                                   // test keeps them from being checked and reported twice.
                                   if (accepted(relative) && !files.contains(relative))
                                       files.append(relative);
                                   // Turns false once the file just added fills the last place.
                                   return files.size() < maxSourceFiles;
                               }});
    return files;
}

void WebProjectCheckHelper::checkConflictMarkers(QList<AnalyzerDiagnosticModel>& out, const QString& relativePath,
                                                 const QString& text)
{
    // The longer alternatives stand before their shorter forms because the first alternative that
    // fits is taken: "<<<<<<< SEARCH" is reported whole, and "<<<<<<< HEAD" as "<<<<<<<". A marker
    // counts only at the start of a line.
    static const JsRegex marker(u"^(<<<<<<< SEARCH|<<<<<<<|=======|>>>>>>> REPLACE|>>>>>>>)", JsRegex::Multiline | JsRegex::Bounded);
    const QList<JsRegexMatch> matches = marker.allMatches(text);
    if (matches.isEmpty())
        return;
    const SourceLineIndex lines(text);
    for (const JsRegexMatch& match : matches) {
        out.append(webCheckDiagnostic(relativePath, lines.at(match.start()).first,
                                      u"Leftover edit marker \""_s + match.captured(1)
                                          + u"\" in source — remove it; this breaks HTML/CSS/JS and shows in PROBLEMS"_s,
                                      Severity::error));
    }
}

// Collects what can be found synchronously and leaves the rest as work for finish(): script texts
// to analyse and a flag for the TypeScript check. It must not depend on the calling thread,
// because checkProject runs it on a worker.
WebProjectCheckScan WebProjectCheckHelper::scanProject(const WebProjectCheckIsolateArgs& args)
{
    WebProjectCheckScan scan;
    const QString& root = args.root;
    // A root that is not a folder gives an empty scan, so the result is no findings and not an
    // error.
    if (!WebCheckFiles::isDir(root))
        return scan;
    const bool isNext = NextProjectHelper::isNextProjectPath(root);
    QList<AnalyzerDiagnosticModel>& out = scan.leading;
    if (isNext) {
        checkNextAppEntry(out, root);
    } else if (!exists(root, u"index.html"_s)) {
        // A plain site without its entry page gets this single finding; the return leaves the
        // other parts of the scan empty. A Next.js project without an entry page goes on through
        // the remaining checks.
        out.append(webCheckDiagnostic(u"index.html"_s, 1, u"Missing entry document index.html"_s, Severity::error));
        return scan;
    }
    if (isNext && exists(root, u"index.html"_s)) {
        out.append(webCheckDiagnostic(
            u"index.html"_s, 1,
            u"Root index.html is ignored by Next.js preview — fix app/page (or pages/) instead; do not add a stub index.html to pass web check"_s,
            Severity::error));
    }
    if (!isNext)
        checkImportMaps(out, root);
    checkHorizontalPageScrollRisks(out, root);
    checkPackageJson(out, root, isNext);
    checkMarketingCraft(args.overrides, isNext, out, root);

    // The loop below looks overrides up by listed path, which works only with normalised keys. The
    // craft and semantic checks are handed the map with its original keys.
    const QMap<QString, QString> overrides = WebCheckFiles::normalizeOverrides(args.overrides);
    for (const QString& relative : collectSourceFiles(root)) {
        // The list of files comes from disk, so an override here replaces the text of a listed
        // file and adds none. Using contains() lets an empty override win over the disk text; the
        // file is then skipped as empty.
        std::optional<QString> text = overrides.contains(relative)
                                          ? std::optional<QString>(overrides.value(relative))
                                          : WebCheckFiles::readUtf8(WebCheckFiles::under(root, relative));
        if (!text || text->isEmpty())
            continue;
        WebProjectCheckScan::SyntaxFile file;
        file.path = relative;
        checkConflictMarkers(file.markers, relative, *text);
        // Three cases: JavaScript keeps its text for the asynchronous analysis in finish(), a
        // TypeScript path gets only its marker findings here, and anything else, such as CSS, HTML
        // or JSON, is analysed at once.
        if (ProjectNewFileTypesHelper::isJavaScriptSyntaxPath(relative))
            file.javaScriptText = *text;
        else if (!OrvaneSourceAnalyzer::isTypeScriptPath(relative))
            file.issues = orvaneSourceAnalyzePureOnIsolate({relative, *text});
        // Added even when nothing was found, because a JavaScript entry still carries the text
        // that finish() has to analyse.
        scan.syntaxFiles.append(file);
    }

    scan.runTypeScript = isNext && WebTypeScriptCheckHelper::shouldRunForProject(root);
    if (!isNext)
        WebJsSemanticCheckHelper::checkProject(args.overrides, scan.trailing, root);
    return scan;
}

// Joins the parts in a fixed order: leading findings, then each file's markers followed by its
// issues, then TypeScript, then trailing. The scan, root and analyzer are taken by value so that
// they live in the coroutine across its suspensions.
QCoro::Task<QList<AnalyzerDiagnosticModel>> WebProjectCheckHelper::finish(WebProjectCheckScan scan, QString root,
                                                                          OrvaneSourceAnalyzer analyzer)
{
    QList<AnalyzerDiagnosticModel> out = scan.leading;
    for (WebProjectCheckScan::SyntaxFile& file : scan.syntaxFiles) {
        out.append(file.markers);
        if (file.javaScriptText) {
            auto analyzing = analyzer.analyze(file.path, *file.javaScriptText);
            // Files are awaited one after another, so the findings keep the order of the scan
            // however long a single analysis takes.
            file.issues = co_await analyzing;
        } else {
            // Only the issues gathered during the scan are sorted here; those from analyze() are
            // appended in the order it returns them.
            sortCodeIssuesByLine(file.issues);
        }
        appendSyntaxIssues(out, file.path, file.issues);
    }
    if (scan.runTypeScript) {
        auto checking = WebTypeScriptCheckHelper::checkProject(root);
        const QList<AnalyzerDiagnosticModel> typeScript = co_await checking;
        out.append(typeScript);
    }
    out.append(scan.trailing);
    co_return out;
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> WebProjectCheckHelper::checkProjectOnCurrentIsolate(
    WebContentOverrides contentOverrides, QString root, OrvaneSourceAnalyzer analyzer)
{
    // The whole scan runs before the first suspension, so it occupies the calling thread until the
    // file work is done.
    WebProjectCheckScan scan = scanProject({root, contentOverrides});
    auto finishing = finish(std::move(scan), root, analyzer);
    QList<AnalyzerDiagnosticModel> out = co_await finishing;
    co_return out;
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> WebProjectCheckHelper::checkProject(QString root,
                                                                                WebContentOverrides contentOverrides,
                                                                                OrvaneSourceAnalyzer analyzer)
{
    // Stays empty only when the worker run throws. A scan without findings is still a value, so a
    // clean or missing folder does not start a second run.
    std::optional<WebProjectCheckScan> scan;
    try {
        // The lambda captures nothing and gets its input through the request, so the worker does
        // not touch this coroutine's variables.
        auto running = BackgroundIsolateHelper::run(
            [](const WebProjectCheckIsolateArgs& args) { return scanProject(args); },
            WebProjectCheckIsolateArgs{root, contentOverrides}, BackgroundIsolateHelper::RunOptions{true, 0});
        scan = co_await running;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"WebProjectCheckHelper.checkProject: "_s + ErrorText::of(error);
    }
    // The fallback sits after the try block because C++ does not allow co_await inside a catch
    // handler; the empty optional carries the failure out.
    if (!scan) {
        auto inlineRun = checkProjectOnCurrentIsolate(contentOverrides, root, analyzer);
        QList<AnalyzerDiagnosticModel> out = co_await inlineRun;
        co_return out;
    }
    // Finishing lies outside the try block, so an exception from it reaches the caller and does
    // not trigger the fallback scan.
    auto finishing = finish(std::move(*scan), root, analyzer);
    QList<AnalyzerDiagnosticModel> out = co_await finishing;
    co_return out;
}
