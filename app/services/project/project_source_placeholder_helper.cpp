// Reports tutorial placeholders in a project's own sources (that compile but cannot work) as error diagnostics.
#include "services/project/project_source_placeholder_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace ProjectSourcePlaceholderHelper {

namespace {

// A rule fires on a line that matches pattern and, where alsoRequired is set, that one too.
struct PlaceholderRule {
    JsRegex pattern;
    QString message;
    std::optional<JsRegex> alsoRequired;
};

const QList<PlaceholderRule>& linePatterns()
{
    static const QList<PlaceholderRule> rules = {
        {JsRegex(u"<YOUR[\\w\\s-]*>", JsRegex::CaseInsensitive),
         QStringLiteral("Angle-bracket placeholder in source — replace with real config (Flutter: FlutterFire "
                        "`DefaultFirebaseOptions`, not hand-written URLs)."),
         std::nullopt},
        {JsRegex(u"\\bYOUR[_\\s-]*FIREBASE\\b", JsRegex::CaseInsensitive),
         QStringLiteral("Firebase tutorial placeholder — link Firebase in Orvane / run FlutterFire; use "
                        "`FirebaseDatabase.instance` instead of a fake `databaseURL`."),
         std::nullopt},
        {JsRegex(u"\\bYOUR_API_KEY\\b"),
         QStringLiteral("API key placeholder in source — use FlutterFire outputs or env wiring after Firebase "
                        "connect; do not commit tutorial keys."),
         std::nullopt},
        {JsRegex(u"\\bYOUR_PROJECT_ID\\b", JsRegex::CaseInsensitive),
         QStringLiteral("Project id placeholder — configure Firebase / env for this app."), std::nullopt},
        {JsRegex(u"https?://<", JsRegex::CaseInsensitive),
         QStringLiteral("URL still contains `<` placeholder syntax — use a real endpoint."), std::nullopt},
        {JsRegex(u"firebaseio\\.com", JsRegex::CaseInsensitive),
         QStringLiteral("Realtime Database URL looks like a doc/template literal — use `FirebaseDatabase.instance` "
                        "after FlutterFire, not a pasted firebaseio URL."),
         JsRegex(u"<YOUR|\\bYOUR\\b|<\\w+>", JsRegex::CaseInsensitive)},
    };
    return rules;
}

QString slashed(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Appends to the list shared by the whole scan, so the limit on findings holds across files and
// not for each one.
void scanContent(const QString& text, const QString& path, QList<AnalyzerDiagnosticModel>& out)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size() && out.size() < maxFindings; ++index) {
        const QString& line = lines.at(index);
        // Lines that are wholly a comment are passed over, whether "//" or the inner "*" lines of
        // a block; a comment that follows code on its line is still matched.
        const QString start = jsTrimStart(line);
        if (start.startsWith(QLatin1String("//")) || start.startsWith(QLatin1Char('*')))
            continue;
        for (const PlaceholderRule& rule : linePatterns()) {
            if (!rule.pattern.hasMatch(line) || (rule.alsoRequired && !rule.alsoRequired->hasMatch(line)))
                continue;
            // index counts from 0, the reported line from 1.
            out.append({path, int(index + 1), 1, rule.message, QStringLiteral("error"), 0, diagnosticCode});
            // Leaves the rule loop, which keeps it to one finding per line.
            break;
        }
    }
}

// The file's text, or none when it cannot be read or decoded.
std::optional<QString> readText(const QString& path)
{
    // The exception ends here, so one unreadable file costs only its own findings and the scan
    // goes on.
    try {
        return ProjectWorkspaceHelper::readTextFileSync(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Texts by relative path in the order first added; a later add of the same
// path replaces the text in place.
class CollectedTexts {
public:
    void add(const QString& path, QString text)
    {
        const auto found = m_index.constFind(path);
        if (found != m_index.constEnd()) {
            m_texts[*found].second = std::move(text);
            return;
        }
        // Takes the size before the append, which is the position the new text is about to get.
        // Positions stay valid as the list grows, since nothing is ever removed: after adding a, b
        // and a again, a is still at 0 with its newer text.
        m_index.insert(path, m_texts.size());
        m_texts.append({path, std::move(text)});
    }
    const QList<std::pair<QString, QString>>& texts() const { return m_texts; }

private:
    QList<std::pair<QString, QString>> m_texts;
    QHash<QString, qsizetype> m_index;
};

} // namespace

// Names only; scan skips those that are not folders in the project.
QStringList scanRoots(bool webProject)
{
    if (webProject)
        return {QStringLiteral("app"),        QStringLiteral("pages"), QStringLiteral("src"),
                QStringLiteral("components"), QStringLiteral("lib"),   QStringLiteral("hooks"),
                QStringLiteral("utils")};
    return {QStringLiteral("lib"), QStringLiteral("remote")};
}

bool shouldScanPath(const QString& relativePath, bool webProject)
{
    // Compared in lower case, so "Main.DART" counts as Dart.
    const QString path = relativePath.toLower();
    if (path.contains(QLatin1String("/build/")) || path.contains(QLatin1String("/.dart_tool/")))
        return false;
    // Tested ahead of the endings below, because "user.g.dart" also ends in ".dart" and would be
    // accepted there.
    for (const char* generated : {".g.dart", ".freezed.dart", ".mocks.dart"})
        if (path.endsWith(QLatin1String(generated)))
            return false;
    if (webProject)
        for (const char* script : {".ts", ".tsx", ".js", ".jsx", ".mjs"})
            if (path.endsWith(QLatin1String(script)))
                return true;
    // Web projects get here too, so Dart files under their roots are scanned as well.
    return path.endsWith(QLatin1String(".dart"));
}

QList<AnalyzerDiagnosticModel> scan(const std::optional<QMap<QString, QString>>& contentOverrides,
                                    const QString& projectRoot)
{
    QList<AnalyzerDiagnosticModel> findings;
    const QString root = slashed(projectRoot);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return findings;
    const bool web = ProjectDiskSyncHelper::isWebProjectRoot(root);
    // The closing slash lets mid give "lib/a.dart" for "/work/app/lib/a.dart", with no slash in
    // front, and keeps "/work/app2" from passing as part of "/work/app".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');

    CollectedTexts texts;
    for (const QString& folder : scanRoots(web)) {
        const QString top = prefix + folder;
        if (!QFileInfo(top).isDir())
            continue;
        // Without the FollowSymlinks flag the iterator does not enter linked folders; links to
        // files are turned away in the loop.
        QDirIterator walk(top, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString full = slashed(walk.next());
            const QFileInfo info = walk.fileInfo();
            if (info.isSymLink() || !info.isFile() || !full.startsWith(prefix))
                continue;
            const QString relative = full.mid(prefix.size());
            if (!shouldScanPath(relative, web))
                continue;
            if (std::optional<QString> text = readText(full))
                texts.add(relative, std::move(*text));
        }
    }
    // Runs after the disk walk so that an unsaved text takes the place of the saved one. Texts
    // with no file on disk are appended and scanned too, in key order, even outside the scan
    // roots: only shouldScanPath is asked.
    if (contentOverrides)
        for (auto it = contentOverrides->constBegin(); it != contentOverrides->constEnd(); ++it) {
            const QString path = slashed(it.key());
            if (shouldScanPath(path, web))
                texts.add(path, it.value());
        }

    for (const auto& [path, text] : texts.texts()) {
        if (findings.size() >= maxFindings)
            break;
        scanContent(text, path, findings);
    }
    return findings;
}

} // namespace ProjectSourcePlaceholderHelper
