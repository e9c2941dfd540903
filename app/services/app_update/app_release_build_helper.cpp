// The release build: turns a local checkout of the program's source into its installer and Debian package.
#include "services/app_update/app_release_build_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/process/safe_process_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <filesystem>

namespace {

// Thrown by generateLinuxInstaller before it touches the checkout, when this build notarises and
// isNotarizationConfigured finds a key or the key file missing.
const QString notaryMissingMessage = QStringLiteral(
    "Release installers must be notarized. Put App Store Connect API key settings in "
    "~/.orvane_builder/apple_notary.env (ORVANE_APPLE_API_KEY_ID, ORVANE_APPLE_API_ISSUER_ID, "
    "ORVANE_APPLE_API_KEY_PATH) or export those env vars. The .p8 stays on disk — do not paste it into chat. "
    "Set ORVANE_SKIP_NOTARIZE=1 only for local tests.");

// The callback is optional. Calling an empty std::function throws std::bad_function_call, so the
// build reports its steps through here instead of calling onProgress itself.
void reportBuildProgress(const ReleaseProgressCallback& onProgress, double fraction, const QString& detail)
{
    if (onProgress)
        onProgress(fraction, detail);
}

// An unset variable, an empty one and an Environment without a reader all come back as an empty
// string. Callers therefore treat "set to nothing" the same as "not set".
QString variableOf(const AppReleaseBuildHelper::Environment& environment, const QString& name)
{
    return environment.variable ? environment.variable(name).value_or(QString()) : QString();
}

QString joinPath(const QString& root, const QString& relative)
{
    return QDir(root).filePath(relative);
}

// The environment a child gets on top of the tool's own, never with a run
// secret: a build that found one could carry it into every installer.
ProcessOptions optionsIn(const QString& folder, QMap<QString, QString> extra = {})
{
    ProcessOptions options;
    options.workingDirectory = folder;
    // The name is dropped from the additions as well as listed in unsetVariables below, so neither
    // a caller's map nor the inherited environment hands the secret to the child.
    extra.remove(QStringLiteral("AI_TURN_RUN_SECRET"));
    // A map that is empty, or that held nothing but the removed name, leaves options.environment
    // at its default.
    if (!extra.isEmpty())
        options.environment = std::move(extra);
    options.unsetVariables << QStringLiteral("AI_TURN_RUN_SECRET");
    return options;
}

// Runs one build tool command; a failure names the command, never the secret.
QCoro::Task<void> runBuildTool(QString program, QStringList arguments, QString folder, QMap<QString, QString> extra,
                               std::chrono::milliseconds limit, ReleaseProgressCallback onLine)
{
    // The arguments appear word for word in every failure text below. A value that must stay
    // private belongs in `extra`, whose contents are not put into the label.
    const QString label = QFileInfo(program).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    auto starting = SafeProcessHelper::start(program, arguments, optionsIn(folder, std::move(extra)));
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    // With its input closed, a tool that asks a question reads end of file instead of waiting for
    // an answer until the limit runs out.
    auto closing = process->closeStdin();
    co_await closing;
    // Holds the unfinished end of the output between chunks, since a chunk can stop in the middle
    // of a line: "Linki" followed by "ng CXX\n" is handled once, as "Linking CXX". Text after the
    // last newline is never reported.
    QString pending;
    process->standardOutput().listen(process.get(), [&pending, onLine](const QByteArray& chunk) {
        pending += QString::fromUtf8(chunk);
        qsizetype end;
        while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty() || !onLine)
                continue;
            // Lines without a progress value are dropped, so onLine hears just the ones that
            // progressForLine recognises.
            if (const std::optional<double> value = AppReleaseBuildHelper::progressForLine(line))
                onLine(*value, line);
        }
    });
    // Gathered whole, because both the locked-database test and the failure text need it after the
    // process has ended.
    QString standardError;
    process->standardError().listen(process.get(),
                                    [&standardError](const QByteArray& chunk) { standardError += QString::fromUtf8(chunk); });
    auto waiting = process->exitCodeWithin(limit);
    const std::optional<int> code = co_await waiting;
    // No exit code means that the limit passed while the tool was still running. SIGKILL cannot be
    // caught, so the tool gets no chance to tidy up half-written output; the next release build
    // clears build/installer before it starts.
    if (!code) {
        process->kill(SIGKILL);
        throw AppReleaseBuildFailure(label + QStringLiteral(" timed out."));
    }
    // The exit code alone decides. Warnings that a successful tool wrote to standard error are
    // discarded.
    if (*code == 0)
        co_return;
    // Tested before the general failure, so that this known cause is explained to the user instead
    // of being buried in the tool's raw output.
    if (standardError.contains(QLatin1String("database is locked")))
        throw AppReleaseBuildFailure(label + QStringLiteral(" failed (exit ") + QString::number(*code)
                                     + QStringLiteral("): the build database is locked. Wait for any other build to "
                                                      "finish, or quit a debug session using the same project folder, "
                                                      "then try again."));
    throw AppReleaseBuildFailure(label + QStringLiteral(" failed (exit ") + QString::number(*code) + QStringLiteral(").\n")
                                 + standardError.trimmed());
}

// Runs a script to its end and collects its output, without progress by line. Passing the script
// to bash as an argument means that it needs no executable bit. Only a non-zero exit becomes an
// AppReleaseBuildFailure here; an exception from the process layer, such as its time-out, passes
// through to the caller unchanged.
QCoro::Task<void> runScript(QString label, QString script, QStringList arguments, QString folder,
                            QMap<QString, QString> extra, std::chrono::milliseconds limit)
{
    auto running = SafeProcessHelper::runWithTimeout(QStringLiteral("bash"), QStringList{script} + arguments, limit,
                                                     optionsIn(folder, std::move(extra)));
    const ProcessResult result = co_await running;
    if (result.exitCode != 0)
        throw AppReleaseBuildFailure(AppReleaseBuildHelper::formatProcessFailure(
            label, result.exitCode, result.standardOutput, result.standardError));
}

// Tries the interpreters in order and stops at the first that exits with 0. Each try has the full
// limit, so with the default of 120 seconds the step can take 240. The final failure carries the
// reason of the last try.
QCoro::Task<void> generateDesktopIcons(QString folder, std::chrono::milliseconds limit)
{
    const QString script = joinPath(folder, QStringLiteral("scripts/release/generate_desktop_icons.py"));
    // Checked first, because a missing script would fail under both interpreters and then be
    // reported as a problem with Python or Pillow.
    if (!QFileInfo(script).isFile())
        throw AppReleaseBuildFailure(QStringLiteral("Desktop icon script not found at ") + script);
    QString reason;
    for (const QString& interpreter : {QStringLiteral("python3"), QStringLiteral("python")}) {
        try {
            auto running = SafeProcessHelper::runWithTimeout(interpreter, {script}, limit, optionsIn(folder));
            const ProcessResult result = co_await running;
            if (result.exitCode == 0)
                co_return;
            reason = AppReleaseBuildHelper::formatProcessFailure(interpreter, result.exitCode, result.standardOutput,
                                                                 result.standardError);
        } catch (const ProcessTimeoutException& error) {
            // Exceptions are turned into text rather than passed on, so a python3 that is absent
            // or hangs still leaves python to be tried. Handlers are matched in order, which is
            // why the general std::exception one stands last.
            reason = error.message();
        } catch (const ProcessException& error) {
            reason = error.message();
        } catch (const std::exception& error) {
            reason = QString::fromStdString(error.what());
        }
    }
    throw AppReleaseBuildFailure(
        QStringLiteral("Could not generate desktop icons. Install Python 3 with Pillow (pip install Pillow) and retry. "
                       "Details: ")
        + reason);
}

} // namespace

// The two storage functions hold `storage` by reference. It must outlive this Environment and
// every copy of it, including the one that a running generateLinuxInstaller keeps until it ends.
AppReleaseBuildHelper::Environment AppReleaseBuildHelper::applicationEnvironment(GetStorageHelper& storage)
{
    Environment environment;
    environment.variable = [](const QString& name) -> std::optional<QString> {
        // The environment is read anew at each call, so a change made in this process after the
        // Environment was built is seen.
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        if (!system.contains(name))
            return std::nullopt;
        return system.value(name);
    };
    environment.savedRepoPath = [&storage]() -> std::optional<QString> {
        const QVariant value = storage.getByKey(repoPathKey);
        // Nothing saved yet is reported as none, which makes loadSavedRepoPath fall back to the
        // default folder.
        if (value.isNull() || !value.isValid())
            return std::nullopt;
        return value.toString();
    };
    environment.saveRepoPath = [&storage](const QString& path) { storage.setByKey(repoPathKey, path); };
    return environment;
}

QMap<QString, QString> AppReleaseBuildHelper::readKeyValueEnvFile(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    // A missing or unreadable file gives the same empty map as an empty file, so callers need no
    // check of their own.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // Trimming also takes off the carriage return of a file with Windows line ends, which
        // would otherwise become part of the value.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers a line without "=" (-1) and one that starts with it (0, no key). The split is at
        // the first "=", so "A=b=c" gives the key "A" and the value "b=c".
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one. The quotes must be of the same kind, and blanks inside them stay, because
        // trimming came before: "\" x \"" keeps its inner spaces.
        if (value.size() >= 2
            && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        // An empty value is not stored, so a later "KEY=" does not clear an earlier "KEY=abc".
        if (!key.isEmpty() && !value.isEmpty())
            values.insert(key, value);
    }
    return values;
}

QMap<QString, QString> AppReleaseBuildHelper::notaryCredentials(const Environment& environment)
{
    QMap<QString, QString> fromFile;
    const QString home = variableOf(environment, QStringLiteral("HOME")).trimmed();
    // Without a home folder, or with FLUTTER_TEST set to "true", the file is left unread and the
    // environment is the one source.
    if (variableOf(environment, QStringLiteral("FLUTTER_TEST")) != QLatin1String("true") && !home.isEmpty())
        fromFile = readKeyValueEnvFile(QDir(home).filePath(QStringLiteral(".orvane_builder/apple_notary.env")));
    QMap<QString, QString> credentials;
    for (const QString& key : notaryKeys) {
        const QString fromEnvironment = variableOf(environment, key).trimmed();
        const QString value = fromEnvironment.isEmpty() ? fromFile.value(key) : fromEnvironment;
        // A key found in neither place stays out of the map, so the result can hold fewer than
        // three entries and callers must check for the ones they need.
        if (!value.isEmpty())
            credentials.insert(key, value);
    }
    return credentials;
}

bool AppReleaseBuildHelper::isNotarizationConfigured(const Environment& environment)
{
    const QMap<QString, QString> credentials = notaryCredentials(environment);
    for (const QString& key : notaryKeys)
        if (credentials.value(key).isEmpty())
            return false;
    // Relies on the order of notaryKeys, whose third entry is the key file's path. The path is
    // used as written: Qt does not expand "~", and a relative path is resolved against this
    // process's working directory.
    return QFileInfo(credentials.value(notaryKeys[2])).isFile();
}

bool AppReleaseBuildHelper::notarizationSkipped(const Environment& environment)
{
    // Just "1", with or without blanks around it, counts. "true" or "yes" does not skip
    // notarisation.
    return variableOf(environment, QStringLiteral("ORVANE_SKIP_NOTARIZE")).trimmed() == QLatin1String("1");
}

bool AppReleaseBuildHelper::notarizationApplies(const Environment& environment)
{
#ifdef Q_OS_MACOS
    return !notarizationSkipped(environment);
#else
    Q_UNUSED(environment);
    return false;
#endif
}

std::optional<QString> AppReleaseBuildHelper::reusedBuildFolder(const Environment& environment, const QString& folder)
{
    const QString named = variableOf(environment, reuseBuildDirKey).trimmed();
    if (named.isEmpty())
        return std::nullopt;
    // Cleaning the path resolves ".." and drops a trailing slash, which the text comparison below
    // depends on. For the folder "/src/app", the value "build/x/../installer/" becomes
    // "/src/app/build/installer" and is refused.
    const QString buildDir = QDir::cleanPath(QDir(folder).absoluteFilePath(named));
    QFile cache(QDir(buildDir).filePath(QStringLiteral("CMakeCache.txt")));
    const QString notOurs = reuseBuildDirKey + QStringLiteral(" names no configured build folder of ") + folder
        + QStringLiteral(": ") + buildDir;
    const QString cleared = QDir(folder).filePath(QStringLiteral("build/installer"));
    // Asked before the cache is read, since a folder left by an earlier release build could hold a
    // matching cache and still be deleted a moment later. The added slash limits the test to real
    // subfolders: "build/installer/x" is refused, "build/installer-dev" is not.
    if (buildDir == cleared || buildDir.startsWith(cleared + QLatin1Char('/')))
        throw AppReleaseBuildFailure(reuseBuildDirKey + QStringLiteral(" may not name a folder in build/installer, which "
                                                                       "the release build clears: ")
                                     + buildDir);
    if (!cache.open(QIODevice::ReadOnly))
        throw AppReleaseBuildFailure(notOurs);
    // CMake records the source folder of a build in this cache entry. With (?m), ^ and $ match at
    // each line, so the capture ends with the line.
    static const QRegularExpression home(QStringLiteral("(?m)^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$"));
    const QRegularExpressionMatch match = home.match(QString::fromUtf8(cache.readAll()));
    // Canonical paths are compared so that a checkout reached through a symbolic link still
    // matches. A path that does not exist has an empty canonical form, so `folder` must already be
    // known to exist; generateLinuxInstaller validates it first.
    if (!match.hasMatch()
        || QFileInfo(match.captured(1).trimmed()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        throw AppReleaseBuildFailure(notOurs);
    return buildDir;
}

std::optional<QString> AppReleaseBuildHelper::linuxInstallerGenerateHint(const Environment& environment)
{
    // The same condition that makes generateLinuxInstaller refuse to start, offered as text so
    // that a caller can show it beforehand.
    if (!notarizationApplies(environment) || isNotarizationConfigured(environment))
        return std::nullopt;
    return QStringLiteral("Missing Apple notarization credentials. Add ~/.orvane_builder/apple_notary.env or set "
                          "ORVANE_APPLE_API_KEY_ID, ORVANE_APPLE_API_ISSUER_ID, and ORVANE_APPLE_API_KEY_PATH.");
}

QString AppReleaseBuildHelper::resolveDefaultRepoPath(const Environment& environment)
{
    const QString relative = QStringLiteral("Documents/Github/orvane_builder");
    QString home = variableOf(environment, QStringLiteral("HOME")).trimmed();
    if (home.isEmpty())
        home = variableOf(environment, QStringLiteral("USERPROFILE")).trimmed();
    // With no home folder known, the result is a text to show rather than a usable path, because
    // Qt does not expand "~".
    if (home.isEmpty())
        return QStringLiteral("~/") + relative;
    return QDir::cleanPath(QDir(home).filePath(relative));
}

QString AppReleaseBuildHelper::loadSavedRepoPath(const Environment& environment)
{
    // A blank saved path counts as none. Neither the saved nor the default path is checked here;
    // that is left to validateRepoPath.
    const QString saved = environment.savedRepoPath ? environment.savedRepoPath().value_or(QString()).trimmed() : QString();
    return saved.isEmpty() ? resolveDefaultRepoPath(environment) : saved;
}

// Returns the first problem as a sentence for the user, or none when the folder is usable. The
// checks go from the path to the file to its contents, so the message names the outermost cause.
std::optional<QString> AppReleaseBuildHelper::validateRepoPath(const QString& raw)
{
    const QString path = raw.trimmed();
    if (path.isEmpty())
        return QStringLiteral("Project folder path is required.");
    if (!QFileInfo(path).isDir())
        return QStringLiteral("Project folder does not exist.");
    QFile manifest(QDir(path).filePath(QStringLiteral("CMakeLists.txt")));
    if (!manifest.exists())
        return QStringLiteral("CMakeLists.txt not found in the selected folder.");
    if (!manifest.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read CMakeLists.txt: ") + manifest.errorString();
    // CMake command names ignore case, so the pattern does too, but the name it captures is
    // compared exactly. A line such as "# project(...)" does not match, because only blanks may
    // stand before the word.
    static const QRegularExpression project(QStringLiteral("(?m)^\\s*project\\s*\\(\\s*([A-Za-z0-9_.+-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = project.match(QString::fromUtf8(manifest.readAll()));
    // When there is no project() line, the message reads: got "null".
    const QString name = match.hasMatch() ? match.captured(1) : QStringLiteral("null");
    if (name != projectName)
        return QStringLiteral("Expected project name \"") + projectName + QStringLiteral("\", got \"") + name
            + QStringLiteral("\".");
    return std::nullopt;
}

std::optional<QString> AppReleaseBuildHelper::readVersionFromProject(const QString& repoPath)
{
    QFile manifest(QDir(repoPath.trimmed()).filePath(QStringLiteral("CMakeLists.txt")));
    if (!manifest.open(QIODevice::ReadOnly))
        return std::nullopt;
    // [^)]* also crosses line breaks, so VERSION may stand on a later line of the call, though not
    // beyond its first ")". The value must begin with a digit: a version given through a variable,
    // "${V}", yields none.
    static const QRegularExpression version(
        QStringLiteral("(?m)^\\s*project\\s*\\([^)]*\\bVERSION\\s+([0-9][0-9A-Za-z.+-]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = version.match(QString::fromUtf8(manifest.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    // Keeps what stands before the first "+", so "1.4.2+7" is read as "1.4.2".
    const QString found = match.captured(1).section(QLatin1Char('+'), 0, 0).trimmed();
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QString AppReleaseBuildHelper::formatProcessFailure(const QString& label, int exitCode, const QString& standardOutput,
                                                    const QString& standardError)
{
    // Standard error made up of blanks alone counts as empty, so the fallback to standard output
    // still applies.
    const QString output = standardError.trimmed().isEmpty() ? standardOutput.trimmed() : standardError.trimmed();
    QString text = label + QStringLiteral(" failed (exit ") + QString::number(exitCode) + QStringLiteral(")");
    if (!output.isEmpty())
        text += QStringLiteral(":\n") + output;
    return text;
}

// The value stands for the kind of line, not for a count of finished steps. It can fall again when
// a library is linked (0.9) before further files are compiled (0.5), so callers must not expect
// rising fractions.
std::optional<double> AppReleaseBuildHelper::progressForLine(const QString& line)
{
    if (line.contains(QLatin1String("Linking")))
        return 0.9;
    // Has to come before the plain "Building" test, which a "Building CXX object" line would also
    // pass and then yield 0.25.
    if (line.contains(QLatin1String("Compiling")) || line.contains(QLatin1String("Building CXX object")))
        return 0.5;
    if (line.contains(QLatin1String("Building")))
        return 0.25;
    return std::nullopt;
}

QCoro::Task<QString> AppReleaseBuildHelper::generateWindowsInstaller(ReleaseProgressCallback)
{
    throw AppReleaseBuildFailure(QStringLiteral("Windows installers must be built on Windows."));
    // Never reached, but co_return is what makes this function a coroutine. The failure is
    // therefore kept in the task and raised when it is awaited, not at the call.
    co_return QString();
}

// The parameters are taken by value because the coroutine goes on using them after the call has
// returned to its caller. Credentials, folder and reused build folder are all checked before
// anything is deleted, so a wrong setting leaves the previous build as it was. Each later step
// depends on the files of the one before, and the first failure ends the build.
QCoro::Task<QString> AppReleaseBuildHelper::generateLinuxInstaller(ReleaseProgressCallback onProgress,
                                                                   QString repoPath, Environment environment,
                                                                   Limits limits)
{
    // Signing and notarisation are the other desktop's: a Linux package is
    // trusted through the digest the release publishes.
    const bool notarize = notarizationApplies(environment);
    if (notarize && !isNotarizationConfigured(environment))
        throw AppReleaseBuildFailure(notaryMissingMessage);
    // reusedBuildFolder compares paths as text, so it needs the folder in this cleaned form. A
    // blank input stays empty and is refused by validateRepoPath.
    const QString folder = QDir::cleanPath(repoPath.trimmed());
    if (const std::optional<QString> problem = validateRepoPath(folder))
        throw AppReleaseBuildFailure(*problem);
    const std::optional<QString> reused = reusedBuildFolder(environment, folder);

    reportBuildProgress(onProgress, 0.03, QStringLiteral("Preparing installer build…"));
    const QString buildDir = joinPath(folder, QStringLiteral("build/installer"));
    // An old tree would pass files that are no longer installed on to the new packages, and an old
    // tarball could be the one picked by name further down. The error_code overload reports a
    // failed removal without a filesystem exception, so it can be raised as a build failure.
    if (QFileInfo::exists(buildDir)) {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(buildDir.toStdString()), error);
        if (error)
            throw AppReleaseBuildFailure(QStringLiteral("Could not clear build/installer before build: ")
                                         + QString::fromStdString(error.message()));
    }

    const QMap<QString, QString> buildEnvironment;

    reportBuildProgress(onProgress, 0.05, QStringLiteral("Configuring release build…"));
    // A reused folder keeps the options that it was configured with; none of the release settings
    // below reach it.
    if (!reused) {
        auto configuring = runBuildTool(QStringLiteral("cmake"),
                                        {QStringLiteral("-S"), folder, QStringLiteral("-B"), buildDir,
                                         QStringLiteral("-DCMAKE_BUILD_TYPE=Release"),
                                         QStringLiteral("-DORVANE_RELEASE_BUILD=ON"),
                                         QStringLiteral("-DORVANE_BUILD_TESTS=OFF"),
                                         QStringLiteral("-DORVANE_BUILD_BENCH=OFF")},
                                        folder, buildEnvironment, limits.build, {});
        co_await configuring;
    }
    // Just the compiled files may come from elsewhere; the install tree and the packages go under
    // build/installer in either case. This is also the working directory for cpack, which reads
    // its CPackConfig.cmake from there.
    const QString compileDir = reused.value_or(buildDir);

    reportBuildProgress(onProgress, 0.08, QStringLiteral("Generating desktop icons…"));
    // Awaited before compiling starts, so that whatever the build and install steps take from the
    // script's output is already in place.
    auto icons = generateDesktopIcons(folder, limits.icons);
    co_await icons;

    reportBuildProgress(onProgress, 0.15, QStringLiteral("Building release…"));
    const auto building = [onProgress](double p, const QString&) {
        // Maps the tool's 0 to 1 onto this step's share of the whole: a compile line (0.5) gives
        // 0.475 and a link line (0.9) gives 0.735. The output line itself is replaced by a fixed
        // text.
        reportBuildProgress(onProgress, 0.15 + 0.65 * p, QStringLiteral("Building release…"));
    };
    // A build folder of the checkout's own (a developer's) builds only what
    // the install tree holds, not its tests.
    QStringList buildArguments{QStringLiteral("--build"), compileDir, QStringLiteral("--config"), QStringLiteral("Release")};
    if (reused)
        buildArguments << QStringLiteral("--target") << installedTargets;
    // --config matters to generators with several configurations. One with a single configuration
    // ignores it, so a reused folder of that kind is packed with the build type it already has.
    auto compiling = runBuildTool(QStringLiteral("cmake"), buildArguments, folder, buildEnvironment, limits.build, building);
    co_await compiling;
    const QString installTree = joinPath(folder, installTreeRelativePath);
    // --prefix replaces the install prefix stored in the build folder, which for a reused folder
    // may point somewhere else entirely.
    auto installing = runBuildTool(QStringLiteral("cmake"),
                                   {QStringLiteral("--install"), compileDir, QStringLiteral("--prefix"), installTree},
                                   folder, {}, limits.build, {});
    co_await installing;
    // The self-update recognises an install by this marker and refuses an unpacked tree without
    // it, so a tree lacking it must not be packed.
    if (!QFileInfo(QDir(installTree).filePath(QStringLiteral(".orvane-install-root"))).isFile())
        throw AppReleaseBuildFailure(QStringLiteral("Built app not found at ") + installTree);

#ifdef Q_OS_MACOS
    reportBuildProgress(onProgress, 0.82, QStringLiteral("Signing app…"));
    const QString signScript = joinPath(folder, QStringLiteral("scripts/release/codesign_mac_app.sh"));
    if (!QFileInfo(signScript).isFile())
        throw AppReleaseBuildFailure(QStringLiteral("Codesign script not found at ") + signScript);
    // Signing changes the files in the install tree, so it must finish before cpack reads them.
    auto signing = runScript(QStringLiteral("codesign_mac_app.sh"), signScript, {installTree}, folder, {}, limits.script);
    co_await signing;
#endif

    const QString installer = joinPath(folder, installerRelativePath);
    const QString debianPackage = joinPath(folder, debianPackageRelativePath);
    QDir().mkpath(QFileInfo(installer).absolutePath());
    // QFile::rename does not replace an existing file, so the old packages have to go before the
    // new ones can be moved here. It also means that a failed packing step leaves no earlier
    // package to be mistaken for the new one.
    QFile::remove(installer);
    QFile::remove(debianPackage);

    reportBuildProgress(onProgress, 0.85, QStringLiteral("Creating installer…"));
    const QString packageDir = joinPath(folder, QStringLiteral("build/installer/package"));
    // CPack packs the install tree itself (as the signing left it), not a
    // fresh install of the build.
    auto packing = runBuildTool(QStringLiteral("cpack"),
                                {QStringLiteral("-G"), QStringLiteral("TGZ"), QStringLiteral("-B"), packageDir,
                                 QStringLiteral("-D"), QStringLiteral("CPACK_INSTALL_CMAKE_PROJECTS="),
                                 QStringLiteral("-D"),
                                 QStringLiteral("CPACK_INSTALLED_DIRECTORIES=") + installTree + QStringLiteral(";.")},
                                compileDir, {}, limits.script, {});
    co_await packing;
    // The tarball's name comes from the CPack configuration, so it is found by its ending. The
    // folder was cleared at the start, so what it holds comes from this run.
    const QStringList tarballs = QDir(packageDir).entryList({QStringLiteral("*.tar.gz")}, QDir::Files, QDir::Name);
    // The order of the tests matters: first() may not be called on an empty list, and the rename
    // is tried just once there is something to move.
    if (tarballs.isEmpty() || !QFile::rename(QDir(packageDir).filePath(tarballs.first()), installer)
        || !QFileInfo(installer).isFile())
        throw AppReleaseBuildFailure(QStringLiteral("Installer was not created at ") + installer);

#ifndef Q_OS_MACOS
    // The package a Linux user installs: the same tree in /opt, its desktop
    // entry and icons where the desktop finds them, and the libraries it
    // needs from the system as its dependencies.
    reportBuildProgress(onProgress, 0.9, QStringLiteral("Creating Debian package…"));
    const QString debianDir = joinPath(folder, QStringLiteral("build/installer/debian"));
    // CPACK_INSTALLED_DIRECTORIES is a list of pairs, a source folder and its place in the
    // package. mid(1) drops the leading slash, so "/opt/orvane-rezidez" becomes
    // "opt/orvane-rezidez", taken from the prefix "/" that is set below.
    QString debianTrees = installTree + QLatin1Char(';') + debianInstallFolder.mid(1);
    // When present, share/ is packed twice: inside the program's folder with the rest of the tree,
    // and again under usr/share through this second pair.
    if (QFileInfo(installTree + QStringLiteral("/share")).isDir())
        debianTrees += QLatin1Char(';') + installTree + QStringLiteral("/share;usr/share");
    // The private folder tells the dependency search where the tree's own libraries are, so that
    // they are resolved there instead of being looked for in system packages.
    auto packingDebian = runBuildTool(
        QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), debianDir, QStringLiteral("-D"),
         QStringLiteral("CPACK_INSTALL_CMAKE_PROJECTS="), QStringLiteral("-D"),
         QStringLiteral("CPACK_INSTALLED_DIRECTORIES=") + debianTrees, QStringLiteral("-D"),
         QStringLiteral("CPACK_PACKAGING_INSTALL_PREFIX=/"), QStringLiteral("-D"),
         QStringLiteral("CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=") + installTree + QStringLiteral("/lib")},
        compileDir, {}, limits.script, {});
    co_await packingDebian;
    const QStringList debs = QDir(debianDir).entryList({QStringLiteral("*.deb")}, QDir::Files, QDir::Name);
    if (debs.isEmpty() || !QFile::rename(QDir(debianDir).filePath(debs.first()), debianPackage)
        || !QFileInfo(debianPackage).isFile())
        throw AppReleaseBuildFailure(QStringLiteral("Debian package was not created at ") + debianPackage);
#endif

    // Comes last because the script is given the finished tarball. The credentials are read again
    // at this point rather than kept from the check at the start.
    if (notarize) {
        reportBuildProgress(onProgress, 0.92, QStringLiteral("Notarizing installer…"));
        const QString notarizeScript = joinPath(folder, QStringLiteral("scripts/release/notarize_mac_dmg.sh"));
        if (!QFileInfo(notarizeScript).isFile())
            throw AppReleaseBuildFailure(QStringLiteral("Notarize script not found at ") + notarizeScript);
        auto notarizing = runScript(QStringLiteral("notarize_mac_dmg.sh"), notarizeScript, {installer}, folder,
                                    notaryCredentials(environment), limits.notarize);
        co_await notarizing;
    }

    // Reached only when every step succeeded, so a failed build does not change the remembered
    // folder. The cleaned path is what gets saved.
    if (environment.saveRepoPath && !folder.isEmpty())
        environment.saveRepoPath(folder);
    reportBuildProgress(onProgress, 1.0, QStringLiteral("Linux installer ready."));
    co_return installer;
}
