// The production build of a Next.js project (next build), its output read into diagnostics at project-relative paths.
#include "services/runtime/web_next_build_check_helper.h"

#include "infra/error/error_text.h"
#include "infra/process/process_output.h"
#include "infra/process/safe_process_helper.h"
#include "services/preview/next_project_helper.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/web_type_script_check_helper.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

AnalyzerDiagnosticModel atPackageJson(QString message, QString severity = u"error"_s)
{
    return AnalyzerDiagnosticModel{u"package.json"_s, 1, 1, std::move(message), std::move(severity), 0, QString()};
}

} // namespace

namespace WebNextBuildCheckHelper {

// Searches from the end for the last line that speaks of an error, so "Failed to compile."
// followed by "Module not found: x" gives "Failed to compile.". Without such a line the last
// non-blank one is returned, and blank output gives a fixed text.
QString summarizeBuildFailure(const QString& output)
{
    QStringList lines;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    if (lines.isEmpty())
        return u"next build failed"_s;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString lower = lines.at(i).toLower();
        if (lower.contains(u"failed to compile"_s) || lower.startsWith(u"type error:"_s) || lower.contains(u"error"_s))
            return lines.at(i);
    }
    return lines.last();
}

QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString projectRoot)
{
    // An empty list here means that the check does not apply; further down it means that the build
    // passed.
    if (!NextProjectHelper::isNextProjectPath(projectRoot) || !QFileInfo(projectRoot + u"/package.json"_s).isFile())
        co_return QList<AnalyzerDiagnosticModel>{};
    try {
        BundledNextJsHelper::linkBundledPackagesIntoProject(projectRoot);
    } catch (const std::exception&) {
        // the build may still find what it needs
    }
    std::optional<CliLaunch> launch;
    try {
        auto resolving = BundledNextJsHelper::resolveCliLaunch({u"build"_s}, projectRoot);
        launch = co_await resolving;
    } catch (const std::exception&) {
        // A throw while resolving is treated like a launch that was not found, so both end in the
        // warning below.
        launch.reset();
    }
    if (!launch)
        co_return QList<AnalyzerDiagnosticModel>{
            atPackageJson(u"Next.js is not available — cannot run next build verify"_s, u"warning"_s)};

    try {
        auto augmenting = BundledNodeHelper::augmentEnvironment();
        ProcessEnvironment environment = co_await augmenting;
        // Inserted last, so the launch's own variables win over those of the Node.js environment.
        if (launch->environment)
            for (auto it = launch->environment->cbegin(); it != launch->environment->cend(); ++it)
                environment.insert(it.key(), it.value());
        ProcessOptions options;
        options.environment = environment;
        options.workingDirectory = projectRoot;
        auto running = SafeProcessHelper::runWithTimeout(launch->executable, launch->arguments, buildLimit, options);
        const ProcessResult result = co_await running;
        // After a passed build the type check stored for this project is dropped, so that the next
        // check runs the compiler again instead of repeating an older answer.
        if (result.exitCode == 0) {
            WebTypeScriptCheckHelper::invalidateCache(projectRoot);
            co_return QList<AnalyzerDiagnosticModel>{};
        }
        const QString output = nonBlankProcessOutput(result);
        // The shared parser reads both tsc lines and the path-then-message pairs of next build.
        // Only when it finds no located error does the summary stand in, so a failed build gives
        // at least one diagnostic.
        QList<AnalyzerDiagnosticModel> diagnostics = WebTypeScriptCheckHelper::parseCompilerOutput(output);
        if (diagnostics.isEmpty())
            diagnostics.append(atPackageJson(summarizeBuildFailure(output)));
        co_return diagnostics;
    } catch (const std::exception& failure) {
        // Reached when preparing or running the process throws; the error text becomes the one
        // diagnostic.
        co_return QList<AnalyzerDiagnosticModel>{
            atPackageJson(u"next build failed: "_s + ErrorText::of(failure))};
    }
}

} // namespace WebNextBuildCheckHelper
