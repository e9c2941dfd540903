// The npm packages of a web preview.
#include "services/preview/web_npm_preview_helper.h"

#include "infra/async/keyed_serial_queue.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/error/error_text.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/preview/next_project_helper.h"
#include "services/preview/web_preview_managed_runtimes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// True when the trimmed text decodes to a JSON object.
bool isValidImportMapJson(QStringView body)
{
    // A body that does not parse gives a discarded value here instead of an exception. Text such
    // as "[1]" parses but is no object, so it counts as invalid too.
    const nlohmann::ordered_json value = JsJson::parse(jsTrimmedView(body));
    return !value.is_discarded() && value.is_object();
}

} // namespace

// The elements that <script\s+[^>]*type\s*=\s*["']importmap["'][^>]*>[\s\S]*?</script>
// (case-insensitive) matches, found in one forward scan: an opening tag
// with white space after "script" and an importmap type before its ">", up to
// the first closing tag after it. The pattern itself rescans the rest of the
// text from every opening tag that is never closed.
QList<ImportMapScriptInfo> WebNpmPreviewHelper::findImportMapScripts(const QString& html)
{
    static const JsRegex importMapType(u"type\\s*=\\s*[\"']importmap[\"']", JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const JsRegex managedAttribute(u"data-orvane-preview\\s*=\\s*[\"']true[\"']",
                                          JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const QString openTag = QStringLiteral("<script");
    static const QString closeTag = QStringLiteral("</script>");
    QList<ImportMapScriptInfo> scripts;
    qsizetype from = 0;
    // All positions are offsets into html. For <script type="importmap">{}</script> at the start
    // of the text, start is 0, attributes 7, tagEnd 24 and close 27, so the body is the two
    // characters at 25 and 26.
    qsizetype close = -1;
    while (true) {
        const qsizetype start = html.indexOf(openTag, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        // Moving on by one character before the checks lets each "continue" below resume behind
        // this tag. Without it a rejected tag, such as "<scripts>", would be found again forever.
        from = start + 1;
        const qsizetype attributes = start + openTag.size();
        if (attributes >= html.size() || !jsIsWhiteSpace(html[attributes].unicode()))
            continue;
        const qsizetype tagEnd = html.indexOf(u'>', attributes);
        // With no ">" in the rest of the text, no later opening tag can be complete either, so the
        // scan ends instead of trying each one.
        if (tagEnd < 0)
            break;
        if (!importMapType.hasMatch(html.mid(attributes, tagEnd - attributes)))
            continue;
        // A closing tag left over from an earlier element lies before this opening tag, so the
        // search starts again behind the present ">".
        if (close <= tagEnd)
            close = html.indexOf(closeTag, tagEnd + 1, Qt::CaseInsensitive);
        // No closing tag after this point means none for later openings either. Stopping here
        // keeps the scan from reading the rest of the text once per unclosed tag.
        if (close < 0)
            break;
        const QString element = html.mid(start, close + closeTag.size() - start);
        const QStringView body = QStringView(html).sliced(tagEnd + 1, close - tagEnd - 1);
        scripts.append(ImportMapScriptInfo{start, managedAttribute.hasMatch(element), isValidImportMapJson(body)});
        // Resuming behind the closing tag means that "<script" written inside the body is not
        // taken for another element.
        from = close + closeTag.size();
    }
    return scripts;
}

// ---------------------------------------------------------------------------
// Packages, dependencies and the import map.

namespace {

// Membership decides whether a project can do without npm, and the order is the one in which
// buildImportMap adds these packages.
const QStringList& managedRuntimePackages()
{
    static const QStringList packages{u"next"_s, u"react"_s, u"react-dom"_s, u"gsap"_s, u"three"_s};
    return packages;
}

// Names that previewRuntimePackages drops before the choice between bundled runtimes and npm. A
// project with next, react and typescript is thereby judged by next and react alone.
const QStringList& developmentOnlyPackages()
{
    static const QStringList packages{u"typescript"_s,   u"@types/node"_s, u"@types/react"_s,       u"@types/react-dom"_s,
                                      u"@types/three"_s, u"eslint"_s,      u"eslint-config-next"_s};
    return packages;
}

const QStringList& scannedEndings()
{
    static const QStringList endings{u".js"_s, u".mjs"_s, u".jsx"_s, u".ts"_s, u".tsx"_s};
    return endings;
}

// Compared with the start of a path relative to the project root, so "dist/" skips the root's dist
// folder but not "src/dist/". The closing slash keeps a folder such as "distribution" from
// matching.
const QStringList& skippedBeginnings()
{
    static const QStringList beginnings{u"node_modules/"_s, u"dist/"_s, u"build/"_s, u".git/"_s, u".orvane/"_s};
    return beginnings;
}

// No value means the default locations. An empty list is a value too, and means that no further
// location is tried.
std::optional<QStringList>& furtherNpmLocationsOverride()
{
    static std::optional<QStringList> locations;
    return locations;
}

// Set by tests only, while no scan runs.
std::function<void()>& scanObserver()
{
    static std::function<void()> observer;
    return observer;
}

QStringList furtherNpmLocations()
{
    return furtherNpmLocationsOverride().value_or(QStringList{u"/opt/homebrew/bin/npm"_s, u"/usr/local/bin/npm"_s});
}

// An existing key gets the new value but keeps its place, which keeps each key single and the
// order that of first insertion. Later callers therefore override earlier ones.
void put(ImportMap& map, const QString& key, const QString& value)
{
    for (auto& entry : map)
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    map.append({key, value});
}

bool hasKey(const ImportMap& map, const QString& key)
{
    for (const auto& entry : map)
        if (entry.first == key)
            return true;
    return false;
}

// Anything but a string gives an empty text, which the callers treat as "no target" or "no entry"
// without a further type check.
QString stringValue(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A JSON value as text, the way a script engine's toString gives it.
QString npmText(const Json& value)
{
    return value.is_string() ? stringValue(value) : QString::fromStdString(value.dump());
}

// Failure is reported by throwing, not by an empty optional, so callers dereference the result
// unchecked and must catch. Both callers test that the file exists first and turn the exception
// into an empty result.
std::optional<Json> readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + u": "_s + file.errorString()).toStdString());
    const Json value = JsJson::parse(QString::fromUtf8(file.readAll()));
    if (value.is_discarded())
        throw std::runtime_error(("not JSON: " + path).toStdString());
    return value;
}

// Specifiers that name a path, a URL or a Node.js built-in such as "node:fs", and so no npm
// package.
bool isRelativeSpecifier(const QString& specifier)
{
    for (const char* start : {"./", "../", "/", "file:", "data:", "http:", "https:", "node:"})
        if (specifier.startsWith(QLatin1String(start)))
            return true;
    return false;
}

// The UTF-8 text of a file; none when it cannot be read or is not UTF-8.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts lazily: building the QString runs the conversion while the bytes read
    // are still alive. hasError tells something only after that, so the order of these lines
    // matters.
    QString decoded = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

void appendUnique(QStringList& names, const QStringList& more)
{
    for (const QString& name : more)
        if (!names.contains(name))
            names.append(name);
}

ImportMap entriesFromExports(const Json& exports, const QString& name, QString prefix)
{
    if (prefix.isEmpty())
        prefix = u"/node_modules/"_s + name;
    ImportMap entries;
    for (auto it = exports.begin(); it != exports.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        QString target;
        if (it.value().is_string()) {
            target = stringValue(it.value());
        } else if (it.value().is_object()) {
            const Json& conditions = it.value();
            // "import" is preferred because the preview loads ES modules in a browser. If the
            // picked condition is itself an object, target stays empty and the member is left out.
            const char* pick = conditions.contains("import") ? "import" : "default";
            if (conditions.contains(pick))
                target = stringValue(conditions[pick]);
        }
        if (target.isEmpty())
            continue;
        if (key == u"."_s) {
            put(entries, name, prefix + u'/' + target);
            continue;
        }
        // Keys without "./" are conditions at the top level, such as "import" or "require", not
        // subpaths. An object made only of these gives no entries, and importEntriesForPackage
        // then falls back to "module" or "main".
        if (!key.startsWith(u"./"_s))
            continue;
        const bool wildcard = key.endsWith(u"/*"_s);
        QString subpath = key.mid(2);
        if (wildcard)
            subpath.chop(2);
        const QString importKey =
            subpath.isEmpty() ? name + u'/' : name + u'/' + subpath + (wildcard ? u"/"_s : QString());
        QString value = prefix + u'/' + target;
        // In an import map a key ending in a slash matches as a prefix, and its address must end
        // in a slash as well. Hence the star is cut off and the slash ensured.
        if (wildcard) {
            if (value.endsWith(u"/*"_s))
                value.chop(2);
            if (!value.endsWith(u'/'))
                value += u'/';
        }
        put(entries, importKey, value);
    }
    return entries;
}

// Folders are listed without following links, depth first from the root;
// node_modules folders are never entered, whatever their depth.
QStringList scanBarePackageNames(const QString& projectRoot)
{
    if (const std::function<void()>& observer = scanObserver())
        observer();
    QStringList names;
    // A cleaned path has no closing slash, so cutting root.size() + 1 characters below leaves
    // exactly the path relative to the project.
    const QString root = QDir::cleanPath(projectRoot);
    if (!QFileInfo(root).isDir())
        return names;
    QStringList stack{root};
    while (!stack.isEmpty()) {
        // Taking from the end makes the walk depth first. A folder's own files are read before its
        // subfolders, and of these the last by name comes first; the order of the found names, and
        // of a generated package.json, follows from this.
        const QString folder = stack.takeLast();
        const QDir dir(folder);
        if (!dir.isReadable())
            continue;
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // Links are passed over for files and folders alike, so the walk can neither run in a
            // circle nor leave the project.
            if (entry.isSymLink())
                continue;
            QString relative = entry.filePath();
            relative.replace(u'\\', u'/');
            relative = relative.mid(root.size() + 1);
            if (entry.isDir()) {
                const QString asFolder = relative + u'/';
                // node_modules is matched by the folder's own name and so at any depth, while the
                // beginnings below apply from the root only.
                bool skipped = entry.fileName() == u"node_modules"_s;
                for (const QString& beginning : skippedBeginnings())
                    skipped = skipped || asFolder.startsWith(beginning);
                if (!skipped)
                    stack.append(entry.filePath());
                continue;
            }
            bool skipped = false;
            for (const QString& beginning : skippedBeginnings())
                skipped = skipped || relative.startsWith(beginning);
            const qsizetype dot = relative.lastIndexOf(u'.');
            // The ending is taken from the whole relative path: "src/page.TSX" gives ".tsx" and is
            // read, while "a.b/Makefile" gives ".b/makefile" and is not. A dot at position 0, as
            // in ".eslintrc", does not start an ending.
            if (skipped || dot <= 0 || !scannedEndings().contains(relative.mid(dot).toLower()))
                continue;
            const std::optional<QString> source = readUtf8(entry.filePath());
            // A file that cannot be read or is not UTF-8 is passed over, so one bad file does not
            // end the scan.
            if (source)
                appendUnique(names, WebNpmPreviewHelper::collectBarePackageNamesFromSource(*source));
        }
    }
    return names;
}

QStringList namesOf(const PackageDependencies& dependencies)
{
    QStringList names;
    for (const auto& entry : dependencies)
        names.append(entry.first);
    return names;
}

// Tries npm beside the managed Node.js, then the fixed locations, then what "which" finds; none
// when all fail. The runtimes are held by reference across the suspensions and must outlive the
// task.
QCoro::Task<std::optional<QString>> resolveNpmExecutable(WebPreviewManagedRuntimes& runtimes)
{
    auto besideNode = runtimes.nodeNpmExecutable();
    std::optional<QString> npm = co_await besideNode;
    if (npm)
        co_return npm;
    for (const QString& location : furtherNpmLocations())
        if (QFileInfo(location).isFile())
            co_return location;
    const QString which = QFileInfo(u"/usr/bin/which"_s).isFile() ? u"/usr/bin/which"_s : u"which"_s;
    ProcessOptions options;
    options.environment = runtimes.shellEnvironment();
    ProcessResult result;
    try {
        auto running = SafeProcessHelper::runWithTimeout(which, {u"npm"_s}, WebNpmPreviewHelper::whichLimit, options);
        result = co_await running;
    } catch (const ProcessTimeoutException&) {
        // A lookup that takes longer than whichLimit counts as "npm not found". Other exceptions
        // pass on to the caller.
        co_return std::nullopt;
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    // Only the first line of the output is taken, and it must name an existing file, so that other
    // text printed by the lookup is not run as a program.
    const QString first = result.standardOutput.trimmed().section(u'\n', 0, 0).trimmed();
    if (first.isEmpty() || !QFileInfo(first).isFile())
        co_return std::nullopt;
    co_return first;
}

bool installScriptsAllowed()
{
    // Only the word "true" counts, with case and outer white space ignored: " TRUE " allows
    // scripts, while "1", "yes" and an empty setting do not.
    return AppSettings::instance().value(QString::fromLatin1(SettingKey::previewNpmAllowScripts)).trimmed().toLower()
        == u"true"_s;
}

// Runs npm in the project folder and reports a failure as WebNpmPreviewException. It does not ask
// whether an install is needed and takes no lock itself; prepare does both around the call.
QCoro::Task<void> runNpmInstall(QString projectRoot, WebNpmPreviewHelper::LogCallback log,
                                WebPreviewManagedRuntimes& runtimes)
{
    auto resolving = resolveNpmExecutable(runtimes);
    const std::optional<QString> npm = co_await resolving;
    if (!npm)
        throw WebNpmPreviewException(u"npm not found on PATH."_s);
    QStringList arguments{u"install"_s, u"--no-audit"_s, u"--no-fund"_s, u"--loglevel=error"_s};
    if (!installScriptsAllowed())
        arguments << u"--ignore-scripts"_s;
    auto environment = runtimes.nodeEnvironment();
    ProcessOptions options;
    options.environment = co_await environment;
    options.workingDirectory = projectRoot;
    ProcessResult result;
    try {
        auto running = SafeProcessHelper::runWithTimeout(*npm, arguments, WebNpmPreviewHelper::npmInstallLimit, options);
        result = co_await running;
    } catch (const ProcessTimeoutException&) {
        // The text names 10 minutes because npmInstallLimit is 600000 milliseconds. Changing the
        // limit means changing this message too.
        throw WebNpmPreviewException(
            u"npm install timed out after 10 minutes. Check your network connection and try again."_s);
    }
    QStringList parts;
    for (const QString& part : {result.standardOutput.trimmed(), result.standardError.trimmed()})
        if (!part.isEmpty())
            parts << part;
    // Both streams are joined, standard output first, and serve twice: as a log line, and as the
    // detail of the exception when the exit code is not zero.
    const QString output = parts.join(u'\n');
    if (!output.isEmpty() && log)
        log(output + u'\n');
    if (result.exitCode != 0)
        throw WebNpmPreviewException(u"npm install failed (exit "_s + QString::number(result.exitCode) + u")."_s + u'\n'
                                     + output);
}

void logLine(const WebNpmPreviewHelper::LogCallback& log, const QString& line)
{
    if (log)
        log(line);
}

} // namespace

namespace WebNpmPreviewHelper {

// No exception leaves this method: a manifest that is unreadable or no JSON is logged and gives an
// empty list, just like a missing one.
PackageDependencies readPackageJsonDependencies(const QString& projectRoot)
{
    PackageDependencies dependencies;
    const QString path = projectRoot + u"/package.json"_s;
    if (!QFileInfo::exists(path))
        return dependencies;
    try {
        const std::optional<Json> manifest = readJsonFile(path);
        if (!manifest->is_object())
            return dependencies;
        for (const char* section : {"dependencies", "devDependencies", "peerDependencies"}) {
            if (!manifest->contains(section) || !(*manifest)[section].is_object())
                continue;
            const Json& members = (*manifest)[section];
            for (auto it = members.begin(); it != members.end(); ++it) {
                const QString name = QString::fromStdString(it.key());
                const QString range = npmText(it.value());
                bool replaced = false;
                for (auto& entry : dependencies)
                    if (entry.first == name) {
                        // The range of the later section replaces the earlier one in place. With
                        // "react" as "^18" in dependencies and "^19" in devDependencies, one entry
                        // "^19" remains, where the first stood.
                        entry.second = range;
                        replaced = true;
                    }
                if (!replaced)
                    dependencies.append({name, range});
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"WebNpmPreviewHelper.readPackageJsonDependencies: "_s + ErrorText::of(error);
        return {};
    }
    return dependencies;
}

// Scans on the calling thread and may take long in a large project; prepare runs the same scan on
// a worker instead.
QStringList collectBarePackageNames(const QString& projectRoot)
{
    return scanBarePackageNames(projectRoot);
}

QStringList collectBarePackageNamesFromSource(const QString& source)
{
    // Covers from "x", import "x" and import("x"), with either kind of quote. The match is made on
    // the text, without parsing the source.
    static const JsRegex importPattern(u"(?:from|import)\\s*(?:\\(\\s*)?['\"]([^'\"]+)['\"]", JsRegex::Bounded);
    static const JsRegex npmName(u"^(?:@[a-z0-9][\\w.-]*\\/)?[a-z0-9][\\w.-]*$", JsRegex::CaseInsensitive);
    QStringList names;
    for (const JsRegexMatch& match : importPattern.allMatches(source)) {
        const QString specifier = match.captured(1);
        if (isRelativeSpecifier(specifier))
            continue;
        const QString name = rootPackageName(specifier);
        // The name pattern drops what is no package name although it looks bare: "#internal/x" is
        // reduced to "#internal" and "~/lib" to "~", and both fail it.
        if (!name.isEmpty() && npmName.hasMatch(name) && !names.contains(name))
            names.append(name);
    }
    return names;
}

QString rootPackageName(const QString& specifier)
{
    // The "@/" test must come before the scope branch. Otherwise the alias "@/components/Button"
    // would be taken for a package "@/components".
    if (specifier.isEmpty() || isRelativeSpecifier(specifier) || specifier.startsWith(u"@/"_s))
        return {};
    const QStringList parts = specifier.split(u'/');
    if (specifier.startsWith(u'@'))
        return parts.size() >= 2 ? parts[0] + u'/' + parts[1] : specifier;
    return parts.first();
}

QStringList previewRuntimePackages(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names)
        if (!developmentOnlyPackages().contains(name))
            kept.append(name);
    return kept;
}

// An empty list gives true, as it does in bundledRuntimesReady. A project with nothing but
// development packages therefore needs no npm install.
bool usesBundledRuntimesOnly(const QStringList& names)
{
    for (const QString& name : names)
        if (!managedRuntimePackages().contains(name))
            return false;
    return true;
}

bool bundledRuntimesReady(const QStringList& names, WebPreviewManagedRuntimes& runtimes)
{
    for (const QString& name : names) {
        if (name == u"three"_s) {
            // three has two possible sources, its own runtime or the Next.js one, and either is
            // enough. The other managed packages come from the Next.js runtime alone.
            if (!runtimes.threeAvailable() && !(runtimes.nextAvailable() && runtimes.nextProvides(name)))
                return false;
        } else if (managedRuntimePackages().contains(name)) {
            if (!runtimes.nextAvailable() || !runtimes.nextProvides(name))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool needsInstall(const QString& projectRoot)
{
    const QFileInfo modules(projectRoot + u"/node_modules"_s);
    const QFileInfo manifest(projectRoot + u"/package.json"_s);
    const QFileInfo lock(projectRoot + u"/package-lock.json"_s);
    if (!modules.exists() || !manifest.exists())
        return true;
    if (lock.exists() && lock.lastModified() < manifest.lastModified())
        return true;
    // Judged by modification times, not by content: a package.json saved at 12:05 beside a
    // node_modules changed at 12:00 asks for an install, while equal times count as up to date. A
    // missing lock file alone is no reason to install.
    return modules.lastModified() < manifest.lastModified();
}

QByteArray generatedPackageJson(const QStringList& names)
{
    Json dependencies = Json::object();
    // The source scan yields names without versions, so each is asked for as "latest". The ordered
    // JSON type keeps them in the order given.
    for (const QString& name : names)
        dependencies[name.toStdString()] = "latest";
    Json manifest = Json::object();
    manifest["name"] = "orvane-preview";
    manifest["private"] = true;
    manifest["type"] = "module";
    manifest["dependencies"] = dependencies;
    return (JsJson::stringifyIndented(manifest, 2) + u'\n').toUtf8();
}

ImportMap importEntriesForPackage(const QString& urlBase, const QString& nodeModules, const QString& name)
{
    const QString path = nodeModules + u'/' + name + u"/package.json"_s;
    if (!QFileInfo::exists(path))
        return {};
    try {
        const std::optional<Json> manifest = readJsonFile(path);
        if (!manifest->is_object())
            return {};
        QString base = urlBase;
        if (base.endsWith(u'/'))
            base.chop(1);
        // nodeModules is the place on disk, prefix the URL path. With the base
        // "/orvane-runtime/next", react gets "/orvane-runtime/next/node_modules/react"; with an
        // empty base it gets "/node_modules/react".
        const QString prefix = (base.isEmpty() ? QString() : base) + u"/node_modules/"_s + name;
        ImportMap entries;
        if (manifest->contains("exports") && (*manifest)["exports"].is_object())
            entries = entriesFromExports((*manifest)["exports"], name, prefix);
        // "module" and "main" matter only when "exports" gave no entry for the bare name. An
        // "exports" that is a plain string is not read, so such a package also ends up here.
        if (!hasKey(entries, name)) {
            const char* field = manifest->contains("module") ? "module" : "main";
            const QString entry = manifest->contains(field) ? stringValue((*manifest)[field]) : QString();
            if (!entry.isEmpty())
                put(entries, name, prefix + u'/' + entry);
        }
        return entries;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"WebNpmPreviewHelper._importEntriesForBundledPackage("_s + name + u"): "_s
                                  + ErrorText::of(error);
        return {};
    }
}

// Sources are added by rank: the runtime of three, then the Next.js runtime, then the project's
// own node_modules. Names found only in the sources can select a managed runtime, but the
// project's modules are looked up just for names in package.json.
ImportMap buildImportMap(const QString& projectRoot, WebPreviewManagedRuntimes& runtimes,
                         std::optional<QStringList> bareNames)
{
    const PackageDependencies dependencies = readPackageJsonDependencies(projectRoot);
    QStringList candidates = namesOf(dependencies);
    appendUnique(candidates, bareNames ? *bareNames : collectBarePackageNames(projectRoot));

    ImportMap map;
    const auto add = [&map](const ImportMap& entries) {
        for (const auto& [key, value] : entries)
            put(map, key, value);
    };
    if (runtimes.threeAvailable() && candidates.contains(u"three"_s))
        add(runtimes.threeImportMapEntries());
    if (runtimes.nextAvailable()) {
        for (const QString& package : managedRuntimePackages()) {
            // three is left to its own runtime when that has already supplied it; adding it here
            // would replace those addresses with the ones of the Next.js runtime.
            if (!candidates.contains(package) || (package == u"three"_s && hasKey(map, u"three"_s))
                || !runtimes.nextProvides(package))
                continue;
            add(importEntriesForPackage(u"/orvane-runtime/next"_s, runtimes.nextNodeModulesRoot(), package));
        }
    }
    const QString projectModules = projectRoot + u"/node_modules"_s;
    for (const QString& name : namesOf(dependencies))
        if (!hasKey(map, name))
            add(importEntriesForPackage(QString(), projectModules, name));
    return map;
}

// The folder and the callback are taken by value so that they survive the suspensions. The
// runtimes are only referred to and must live until the task has ended.
QCoro::Task<WebNpmPreviewResult> prepare(QString projectRoot, LogCallback log, WebPreviewManagedRuntimes& runtimes)
{
    if (!QFileInfo(projectRoot).isDir())
        co_return WebNpmPreviewResult{};
    // One scan, on a worker: the import map below reuses its names.
    auto scanning = BackgroundIsolateHelper::run(
        [](const QString& root) { return scanBarePackageNames(root); }, projectRoot, {.force = true});
    const QStringList bareNames = co_await scanning;
    const QString manifest = projectRoot + u"/package.json"_s;
    if (!QFileInfo::exists(manifest) && bareNames.isEmpty())
        co_return WebNpmPreviewResult{};
    // A package.json is written only where none exists. An existing one is left as it is, even
    // when the sources import names it does not list.
    if (!QFileInfo::exists(manifest)) {
        AtomicFileWriter::replaceKeepingAttributes(manifest, generatedPackageJson(bareNames));
        logLine(log, u"Created package.json for preview dependencies: "_s + bareNames.join(u", "_s) + u'\n');
    }
    // Read back from disk, so a manifest just generated takes the same path as the project's own.
    // When it lists nothing, the result is empty and npm is not needed.
    const QStringList dependencyNames = namesOf(readPackageJsonDependencies(projectRoot));
    if (dependencyNames.isEmpty())
        co_return WebNpmPreviewResult{};

    const QStringList runtimePackages = previewRuntimePackages(dependencyNames);
    if (usesBundledRuntimesOnly(runtimePackages) && bundledRuntimesReady(runtimePackages, runtimes)) {
        logLine(log, u"Using bundled Orvane runtimes.\n"_s);
        if (NextProjectHelper::isNextProjectPath(projectRoot))
            runtimes.linkNextPackagesIntoProject(projectRoot, log);
        // npmUsed stays false although the map may be filled: the flag tells whether the npm path
        // was taken, not whether the page needs an import map.
        co_return WebNpmPreviewResult{false, buildImportMap(projectRoot, runtimes, bareNames)};
    }

    auto resolving = resolveNpmExecutable(runtimes);
    const std::optional<QString> npm = co_await resolving;
    // npm is looked up before the install is queued, so that its absence is reported with the
    // names of the packages that need it. runNpmInstall looks it up again for itself.
    if (!npm)
        throw WebNpmPreviewException(u"This project uses npm packages ("_s + dependencyNames.join(u", "_s)
                                     + u"). Install Node.js from "_s + nodeDownloadSite + u" to enable preview."_s);

    // One install into the project at a time; a second finds it up to date.
    auto installing = runtimes.folderInstalls().run<void>(
        FolderInstallQueue::keyFor(projectRoot), [projectRoot, log, &runtimes]() -> QCoro::Task<void> {
            // The check belongs inside the queued job. Made before queuing, two preparations could
            // both see outdated modules and install one after the other.
            if (needsInstall(projectRoot)) {
                logLine(log, u"Installing npm dependencies…\n"_s);
                auto running = runNpmInstall(projectRoot, log, runtimes);
                co_await running;
                logLine(log, u"npm dependencies installed.\n"_s);
            } else {
                logLine(log, u"npm dependencies up to date.\n"_s);
            }
        });
    co_await installing;

    // Must follow the install, because the entries are read from the package.json files that npm
    // has put into node_modules.
    ImportMap map = buildImportMap(projectRoot, runtimes, bareNames);
    if (map.isEmpty()) {
        logLine(log, u"Warning: could not build import map for npm packages. Preview may stay blank.\n"_s);
        co_return WebNpmPreviewResult{true, {}};
    }
    co_return WebNpmPreviewResult{true, map};
}

// ---------------------------------------------------------------------------
// The managed block in a page.

QString injectImportMapIntoHtml(const QString& html, const ImportMap& importMap)
{
    // With nothing to inject the page stays untouched, including import maps of its own.
    if (importMap.isEmpty())
        return html;
    static const JsRegex anyImportMap(u"<script\\s+[^>]*type\\s*=\\s*[\"']importmap[\"'][^>]*>[\\s\\S]*?</script>",
                                      JsRegex::CaseInsensitive | JsRegex::Bounded);
    // Expects the type before data-orvane-preview, which is the order the block below writes.
    // Changing the order there without changing this pattern would keep an earlier block from
    // being found.
    static const JsRegex managedImportMap(
        u"<script\\s+[^>]*type\\s*=\\s*[\"']importmap[\"'][^>]*data-orvane-preview\\s*=\\s*[\"']true[\"'][^>]*>[\\s\\S]*?</script>",
        JsRegex::CaseInsensitive | JsRegex::Bounded);
    static const JsRegex scriptTag(u"<script\\b", JsRegex::CaseInsensitive);

    Json imports = Json::object();
    for (const auto& [key, value] : importMap)
        imports[key.toStdString()] = value.toStdString();
    Json body = Json::object();
    body["imports"] = imports;
    const QString block = u"<script type=\"importmap\" data-orvane-preview=\"true\">\n"_s
        + JsJson::stringifyIndented(body, 2) + u"\n</script>"_s;

    const JsRegexMatch managed = managedImportMap.match(html);
    // Replacing the block where it stands makes repeated injection harmless: a second call updates
    // the first block instead of adding another.
    if (managed.hasMatch())
        return html.left(managed.start()) + block + html.mid(managed.end());

    // Without a managed block the page's other import maps are removed, which leaves the preview's
    // as the only one. The positions below refer to the stripped text, not to html.
    const QString stripped = anyImportMap.replaceAll(html, QStringView());
    const qsizetype head = stripped.indexOf(u"</head>"_s, 0, Qt::CaseInsensitive);
    if (head >= 0)
        return stripped.left(head) + block + u'\n' + stripped.mid(head);
    // A page without a closing head tag gets the block before its first script, since the browser
    // has to know the map before it resolves bare names. A page with neither gets it at the very
    // start.
    const JsRegexMatch script = scriptTag.match(stripped);
    if (script.hasMatch())
        return stripped.left(script.start()) + block + u'\n' + stripped.mid(script.start());
    return block + u'\n' + stripped;
}

void setFurtherNpmLocationsForTesting(std::optional<QStringList> locations)
{
    furtherNpmLocationsOverride() = std::move(locations);
}

void setScanObserverForTesting(std::function<void()> observer)
{
    // No lock guards the observer, and prepare scans on a worker thread; replacing it during a
    // scan would be a data race.
    scanObserver() = std::move(observer);
}

} // namespace WebNpmPreviewHelper
