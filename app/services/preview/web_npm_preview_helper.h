#pragma once
// The npm packages of a web preview: the bare package names a project's
// sources import, a generated package.json when it has none, whether the
// managed runtimes serve everything or `npm install` must run in the project,
// and the import map that points each package name at a URL path the preview
// server serves. Also the import-map script elements of a page: finding them,
// and putting the preview's own (managed) block in place.
//
// The source scan runs once per preparation, on a worker, and never enters a
// node_modules folder. npm runs without install scripts unless the setting
// previewNpmAllowScripts says "true"; installs into one project run one at a
// time.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class WebPreviewManagedRuntimes;

struct ImportMapScriptInfo {
    qsizetype start = 0;         // character offset of the element in the text
    bool managed = false;        // carries data-orvane-preview="true"
    bool validJsonObject = false;

    bool operator==(const ImportMapScriptInfo&) const = default;
};

// Import specifier -> URL path, in insertion order; a key stands once.
using ImportMap = QList<QPair<QString, QString>>;
// Package name -> version range, in the order of package.json.
using PackageDependencies = QList<QPair<QString, QString>>;

struct WebNpmPreviewResult {
    bool npmUsed = false;
    ImportMap importMap;

    bool operator==(const WebNpmPreviewResult&) const = default;
};

// A preparation that cannot make the packages loadable; the message says why.
class WebNpmPreviewException : public std::runtime_error {
public:
    explicit WebNpmPreviewException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

namespace WebNpmPreviewHelper {

using LogCallback = std::function<void(const QString& line)>;

inline constexpr std::chrono::milliseconds npmInstallLimit{600000};
inline constexpr std::chrono::milliseconds whichLimit{10000};
inline const QString nodeDownloadSite = QStringLiteral("https://nodejs.org");

// Makes the project's packages loadable and answers the import map. Fails
// with WebNpmPreviewException.
QCoro::Task<WebNpmPreviewResult> prepare(QString projectRoot, LogCallback log, WebPreviewManagedRuntimes& runtimes);

// The import map for the project; `bareNames` as collectBarePackageNames
// gives them (scanned when absent).
ImportMap buildImportMap(const QString& projectRoot, WebPreviewManagedRuntimes& runtimes,
                         std::optional<QStringList> bareNames = std::nullopt);
// The entries of one package below `nodeModules`: its "exports", else its
// "module" or "main"; `urlBase` empty for the project's own node_modules.
ImportMap importEntriesForPackage(const QString& urlBase, const QString& nodeModules, const QString& name);

// Members of "dependencies", "devDependencies" and "peerDependencies" (a
// later section wins); empty without a readable package.json.
PackageDependencies readPackageJsonDependencies(const QString& projectRoot);
QStringList collectBarePackageNames(const QString& projectRoot);
QStringList collectBarePackageNamesFromSource(const QString& source);
// "@scope/pkg/sub" -> "@scope/pkg", "lodash/merge" -> "lodash"; empty for
// relative specifiers, URLs and "@/" aliases.
QString rootPackageName(const QString& specifier);
QStringList previewRuntimePackages(const QStringList& names);
bool usesBundledRuntimesOnly(const QStringList& names);
bool bundledRuntimesReady(const QStringList& names, WebPreviewManagedRuntimes& runtimes);
// node_modules or package.json missing, or older than package.json
// (package-lock.json too).
bool needsInstall(const QString& projectRoot);
// The package.json written for a project without one.
QByteArray generatedPackageJson(const QStringList& names);

QString injectImportMapIntoHtml(const QString& html, const ImportMap& importMap);
// One record per import-map script element, in order of appearance; never fails.
QList<ImportMapScriptInfo> findImportMapScripts(const QString& html);

// Test support: the npm locations tried after the one beside Node.js
// (default: "/opt/homebrew/bin/npm", "/usr/local/bin/npm").
void setFurtherNpmLocationsForTesting(std::optional<QStringList> locations);
// Test support: runs at the start of every source scan, on the scan's thread
// (none: nothing runs). Set it only while no scan runs.
void setScanObserverForTesting(std::function<void()> observer);

} // namespace WebNpmPreviewHelper
