/*
 * Runs the Firebase command line's project commands and turns their output into summaries, a
 * yes-or-no answer or a wait. The list is the base: the existence check searches a fresh listing,
 * and the wait repeats that check until it succeeds or time runs out. A failed listing looks like
 * an empty one, so the wait rides out a passing failure instead of stopping. Creation runs on its
 * own and does not wait for the new project to be listed; a caller that needs it visible must wait
 * afterwards. No state is kept between calls.
 */
#include "services/runtime/firebase_cli_projects.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"

#include <QDebug>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>

// Throws on text that isn't JSON or whose root isn't an object, which listProjects catches. An
// object without a `result` array is not an error and gives an empty list.
QList<FirebaseProjectSummary> FirebaseCliProjects::parseProjectList(const QString& stdoutText)
{
    const nlohmann::json root = nlohmann::json::parse(stdoutText.toStdString());
    if (!root.is_object())
        throw std::runtime_error("the project list is not a JSON object");
    QList<FirebaseProjectSummary> projects;
    const auto entries = root.find("result");
    if (entries == root.end() || !entries->is_array())
        return projects;
    QSet<QString> seen;
    for (const nlohmann::json& entry : *entries) {
        if (!entry.is_object())
            continue;
        const auto text = [&entry](const char* key) {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                              : QString();
        };
        const QString id = text("projectId");
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        const QString name = text("displayName");
        // Trimming serves only the blank test; a name with outer spaces is kept as it came.
        projects.append({id, name.trimmed().isEmpty() ? id : name});
    }
    // Projects with equal names stay in the order the tool listed them. The comparison is by
    // character code, so `Zoo` sorts before `apple`.
    std::stable_sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) {
        return a.displayName < b.displayName;
    });
    return projects;
}

QCoro::Task<QList<FirebaseProjectSummary>> FirebaseCliProjects::listProjects()
{
    QStringList args;
    args << QStringLiteral("projects:list") << QStringLiteral("--json");
    auto runFirebaseTask = FirebaseCliHelper::runFirebase(args);
    const FirebaseCliResult result = co_await runFirebaseTask;
    if (result.exitCode != 0)
        co_return QList<FirebaseProjectSummary>();
    try {
        co_return parseProjectList(result.stdoutText);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("FirebaseCliHelper.listProjects: ") + ErrorText::of(error);
    }
    co_return QList<FirebaseProjectSummary>();
}

QCoro::Task<bool> FirebaseCliProjects::projectExists(QString firebaseProjectId)
{
    auto listProjectsTask = listProjects();
    const QList<FirebaseProjectSummary> projects = co_await listProjectsTask;
    // False also covers a listing that failed, so it doesn't prove that the project is absent.
    co_return std::any_of(projects.begin(), projects.end(),
                          [&](const FirebaseProjectSummary& p) { return p.projectId == firebaseProjectId; });
}

QString FirebaseCliProjects::notVisibleText(const QString& firebaseProjectId)
{
    return QStringLiteral("Firebase project \"%1\" is not visible yet. Check the Firebase console, then try again.")
        .arg(firebaseProjectId);
}

QCoro::Task<void> FirebaseCliProjects::waitForProject(QString firebaseProjectId)
{
    auto waitForProjectTask = waitForProject(std::move(firebaseProjectId), &FirebaseCliProjects::projectExists);
    co_await waitForProjectTask;
}

QCoro::Task<void> FirebaseCliProjects::waitForProject(QString firebaseProjectId,
                                                      std::function<QCoro::Task<bool>(QString)> exists)
{
    AppClock& clock = AppClock::instance();
    // Measured on the monotonic clock, so a change of the system time neither shortens nor extends
    // the wait.
    const qint64 deadline =
        clock.monotonicMs() + std::chrono::duration_cast<std::chrono::milliseconds>(waitLimit).count();
    // The limit is tested only between polls: a check already running is not cut off, and its
    // success still counts after the deadline. If checks took no time, they would run at 0, 3, …
    // 87 s, 30 in all, and at 90 s the loop would end.
    while (clock.monotonicMs() < deadline) {
        auto existsTask = exists(firebaseProjectId);
        if (co_await existsTask)
            co_return;
        auto delayTask = clock.delay(waitPoll);
        co_await delayTask;
    }
    throw FirebaseProjectNotVisible(notVisibleText(firebaseProjectId));
}

QCoro::Task<FirebaseCliResult> FirebaseCliProjects::createFirebaseProject(QString displayName,
                                                                           QString firebaseProjectId)
{
    // Lives in the coroutine's frame, so the folder outlasts the run and is still there when the
    // debug log is read below. If it can't be created, the command runs with no working directory
    // set and the log is not consulted.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(createFolderPrefix + QStringLiteral("XXXXXX")));
    FirebaseRunOptions options;
    options.workingDirectory = folder.isValid() ? folder.path() : QString();
    options.reportProgress = true;
    QStringList args;
    args << QStringLiteral("projects:create") << firebaseProjectId << QStringLiteral("--display-name") << displayName;
    auto runFirebaseTask = FirebaseCliHelper::runFirebase(args, options);
    FirebaseCliResult result = co_await runFirebaseTask;
    if (result.exitCode != 0 && folder.isValid()) {
        const std::optional<QString> line =
            FirebaseCliHelper::extractFirebaseDebugLogError(FirebaseCliHelper::readFirebaseDebugLog(folder.path()));
        if (line) {
            // The tool's own stderr comes first and the log's line after it; with a blank stderr
            // the log's line stands alone, without an empty line before it.
            QStringList parts;
            if (!result.stderrText.trimmed().isEmpty())
                parts << result.stderrText.trimmed();
            parts << *line;
            result.stderrText = parts.join(QLatin1Char('\n'));
        }
    }
    co_return result;
}
