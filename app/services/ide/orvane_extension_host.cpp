/*
 * Reads extension manifests, puts their commands in the palette's registry and runs a command's
 * script when it is invoked. reload queues reloadNow, which hands two roots to scanRoot; a
 * manifest accepted there becomes an entry of m_extensions plus registered commands whose closures
 * lead back to execute. From there runScript checks the path, copies the folder, picks the launch,
 * asks trusted and only then starts the process, and a step that fails ends the run. Results for
 * the user pass through the single m_message slot, where a later text replaces an earlier one
 * until consumeLastUserMessage empties it.
 */
#include "services/ide/orvane_extension_host.h"

#include "infra/error/error_text.h"
#include "infra/file_system/folder_snapshot.h"
#include "infra/process/process_tree_kill_helper.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_paths.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_text.h"
#include "orvane/platform/json_value.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/ide/ide_command_registry.h"
#include "services/ide/orvane_extension_sandbox.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Disengaged means the real data folder is used. An engaged but empty text is different: reloadNow
// then treats the application's folder as unavailable and logs that.
std::optional<QString>& applicationFolderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

// The text form of a value read from the manifest; none for a missing or null one.
std::optional<QString> textOf(const nlohmann::ordered_json& object, const char* key)
{
    // Looking up a key is only meaningful on an object, so an array or a plain value counts as
    // having no such key.
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    // Numbers, booleans, arrays and objects come back as JSON text, so true reads "true" and [1]
    // reads "[1]".
    return JsJson::stringify(*found);
}

// The fallback covers a missing or null key only; a key that holds "" yields the empty text.
QString textOr(const nlohmann::ordered_json& object, const char* key, const QString& fallback = {})
{
    return textOf(object, key).value_or(fallback);
}

// A value that is not an array gives an empty list. A null element becomes the text "null" instead
// of being dropped, so the list keeps the array's length.
QStringList textsOf(const nlohmann::ordered_json& value)
{
    QStringList texts;
    if (!value.is_array())
        return texts;
    for (const nlohmann::ordered_json& element : value)
        texts << (element.is_string() ? QString::fromStdString(element.get<std::string>())
                                      : element.is_null() ? u"null"_s : JsJson::stringify(element));
    return texts;
}

// Gives a reference, either into `object`, which must outlive its use, or to a static null value.
// Callers can test the result with is_array or is_object without first asking whether the key
// exists.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key)
{
    static const nlohmann::ordered_json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Sets `error` only when it returns none. The size is compared before anything is read, so an
// oversized file costs no memory; a file of exactly `limit` bytes is still accepted.
std::optional<QByteArray> readAtMost(const QString& path, qint64 limit, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > limit) {
        *error = u"larger than "_s + QString::number(limit) + u" bytes"_s;
        return std::nullopt;
    }
    return file.readAll();
}

// Expects text that is already trimmed, so the first line is not blank: "\n\nDone\r\nmore" arrives
// as "Done\r\nmore" and gives "Done", the second trim taking off the "\r".
QString firstLineOf(const QString& trimmedOutput)
{
    return jsTrim(trimmedOutput.section(u'\n', 0, 0));
}

// Writes the entries below `folder`, a fresh private folder; false with
// `error` when one cannot be written.
bool writeCopy(const QString& folder, const QList<FolderSnapshotEntry>& entries, QString* error)
{
    const QDir root(folder);
    // A folder's entry has to come before the files in it, because opening a file does not create
    // its parent folders.
    for (const FolderSnapshotEntry& entry : entries) {
        const QString path = root.filePath(entry.path);
        if (entry.folder) {
            if (!root.mkpath(entry.path)) {
                *error = u"cannot make "_s + path;
                return false;
            }
            continue;
        }
        QFile file(path);
        // NewOnly refuses a path that already exists, so two entries cannot silently overwrite
        // each other. The flush brings a late write error, such as a full disk, to light here
        // instead of when the file closes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(entry.bytes) != entry.bytes.size()
            || !file.flush()) {
            *error = path + u": "_s + file.errorString();
            return false;
        }
        // Only the owner gets access, whatever the source file allowed. The execute bit is carried
        // over because a script that is not run through the shell is started directly and needs
        // it.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (entry.executable)
            permissions |= QFileDevice::ExeOwner;
        file.setPermissions(permissions);
    }
    return true;
}

} // namespace

// Does not reject an incomplete command: a missing id becomes empty here, and
// OrvaneExtensionContributes::fromJson then drops the command.
OrvaneExtensionCommandContribution OrvaneExtensionCommandContribution::fromJson(const nlohmann::ordered_json& object)
{
    OrvaneExtensionCommandContribution command;
    command.id = textOr(object, "id");
    command.title = textOr(object, "title");
    command.category = textOf(object, "category");
    command.message = textOf(object, "message");
    command.script = textOf(object, "script");
    return command;
}

OrvaneExtensionThemeContribution OrvaneExtensionThemeContribution::fromJson(const nlohmann::ordered_json& object)
{
    OrvaneExtensionThemeContribution theme;
    theme.id = textOr(object, "id");
    // The id must be read before this line, since it stands in for a missing label.
    theme.label = textOr(object, "label", theme.id);
    theme.path = textOr(object, "path");
    return theme;
}

// Bad elements are skipped one by one, so a command without an id or an element that is not an
// object does not cost the extension its other contributions.
OrvaneExtensionContributes OrvaneExtensionContributes::fromJson(const nlohmann::ordered_json& value)
{
    OrvaneExtensionContributes contributes;
    if (!value.is_object())
        return contributes;
    const nlohmann::ordered_json& commands = member(value, "commands");
    if (commands.is_array())
        for (const nlohmann::ordered_json& element : commands) {
            if (!element.is_object())
                continue;
            OrvaneExtensionCommandContribution command = OrvaneExtensionCommandContribution::fromJson(element);
            if (!command.id.isEmpty())
                contributes.commands << command;
        }
    const nlohmann::ordered_json& themes = member(value, "themes");
    if (themes.is_array())
        for (const nlohmann::ordered_json& element : themes) {
            if (!element.is_object())
                continue;
            OrvaneExtensionThemeContribution theme = OrvaneExtensionThemeContribution::fromJson(element);
            if (!theme.id.isEmpty())
                contributes.themes << theme;
        }
    return contributes;
}

// Leaves projectRoot unset, as the manifest cannot know which root it was found under; scanRoot
// fills it in before registering commands. An empty id is also left for scanRoot to turn away.
OrvaneExtensionManifest OrvaneExtensionManifest::fromJson(const nlohmann::ordered_json& object, const QString& folder)
{
    OrvaneExtensionManifest manifest;
    manifest.id = textOr(object, "id");
    manifest.name = textOr(object, "name", manifest.id);
    manifest.path = folder;
    manifest.activationEvents = textsOf(member(object, "activationEvents"));
    manifest.contributes = OrvaneExtensionContributes::fromJson(member(object, "contributes"));
    return manifest;
}

OrvaneExtensionHost::OrvaneExtensionHost(IdeCommandRegistry& registry, GetStorageHelper& storage)
    : m_registry(registry)
    , m_storage(storage)
{
}

OrvaneExtensionHost::~OrvaneExtensionHost()
{
    // The commands call back into this host.
    for (const OrvaneExtensionManifest& extension : std::as_const(m_extensions))
        m_registry.unregisterExtensionCommands(extension.id);
}

void OrvaneExtensionHost::setNeighbours(std::shared_ptr<OrvaneExtensionHostNeighbours> neighbours)
{
    m_neighbours = std::move(neighbours);
}

std::optional<QString> OrvaneExtensionHost::consumeLastUserMessage()
{
    // Moving out of an optional leaves it engaged with a moved-from text, so the reset is what
    // makes the next call return none.
    std::optional<QString> message = std::move(m_message);
    m_message.reset();
    return message;
}

// The result depends on the order of the entries as well as their content. Changing what is hashed
// here changes every digest, so answers recorded under the old ones would no longer match.
QString OrvaneExtensionHost::trustDigest(const QString& script, const QList<FolderSnapshotEntry>& entries)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part with its length first, so no two different lists hash alike.
    const auto add = [&hash](const QByteArray& part) {
        // Without the lengths, "ab" then "c" and "a" then "bc" would both feed "abc"; with them
        // the hash sees "2\nab1\nc" and "1\na2\nbc".
        hash.addData(QByteArray::number(part.size()) + '\n');
        hash.addData(part);
    };
    add(script.toUtf8());
    for (const FolderSnapshotEntry& entry : entries) {
        add(entry.path.toUtf8());
        add(entry.folder ? "folder" : entry.executable ? "program" : "file");
        add(entry.bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The root is held by value in the closure and again in reloadNow's parameter, so a queued reload
// does not depend on the caller's copy while it waits its turn.
QCoro::Task<void> OrvaneExtensionHost::reload(std::optional<QString> projectRoot)
{
    auto queued = m_reloads.run<void>([this, projectRoot]() { return reloadNow(projectRoot); });
    co_await queued;
}

// Contains no co_await, so once started it runs to its end and other code on this thread does not
// see a half-built list.
QCoro::Task<void> OrvaneExtensionHost::reloadNow(std::optional<QString> projectRoot)
{
    IdeCommandRegistry& registry = m_registry;
    // The ids in m_extensions are the only record of what was registered, so the commands must be
    // taken out before the list is cleared.
    for (const OrvaneExtensionManifest& extension : std::as_const(m_extensions))
        registry.unregisterExtensionCommands(extension.id);
    m_extensions.clear();
    m_projectRoot.reset();

    // Taken before the blank check on purpose: a blank root scans no project folder and leaves
    // m_projectRoot unset, yet still switches on the activation filter in scanRoot.
    const bool projectOpen = projectRoot.has_value();
    if (projectRoot && !jsIsBlank(*projectRoot)) {
        const QString root = QDir::cleanPath(jsTrim(*projectRoot));
        m_projectRoot = root;
        scanRoot(QDir(root).filePath(projectExtensionsFolder), root, projectOpen);
    }
    // Extensions found here get no projectRoot, and that is what later lets trusted answer yes for
    // them without a question.
    const QString support = applicationFolderOverride() ? *applicationFolderOverride() : AppPaths::dataDir();
    if (support.isEmpty())
        qWarning().noquote() << u"OrvaneExtensionHost: app support path unavailable: no data folder"_s;
    else
        scanRoot(QDir(support).filePath(u"extensions"_s), std::nullopt, projectOpen);
    co_return;
}

// Appends to m_extensions and registers as it goes, so reloadNow must have cleared the earlier
// state. A missing folder is the ordinary case and is passed over without a warning.
void OrvaneExtensionHost::scanRoot(const QString& folder, const std::optional<QString>& projectRoot, bool projectOpen)
{
    const QFileInfo rootInfo(folder);
    if (!rootInfo.isDir())
        return;
    // Names starting with a dot are included and linked folders are left out. With no sorting, the
    // order of extensions within one root is whatever the file system gives.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString manifestPath = QDir(entry.filePath()).filePath(manifestFileName);
        if (!QFileInfo(manifestPath).isFile())
            continue;
        QString error;
        const std::optional<QByteArray> bytes = readAtMost(manifestPath, manifestLimit, &error);
        std::optional<nlohmann::ordered_json> json;
        // Reading and parsing report through the same `error`, so the warning below serves both an
        // unreadable or oversized file and malformed JSON.
        if (bytes)
            json = orvane::platform::parseJsonText(*bytes, &error);
        if (!json) {
            qWarning().noquote() << u"OrvaneExtensionHost: failed parsing "_s + manifestPath + u": "_s + error;
            continue;
        }
        if (!json->is_object())
            continue;
        OrvaneExtensionManifest manifest = OrvaneExtensionManifest::fromJson(*json, entry.filePath());
        if (manifest.id.isEmpty())
            continue;
        // The filter applies only while a project counts as open, and an empty event list passes
        // it. A manifest listing just "onOther" is skipped with a project open but loaded with
        // none.
        if (projectOpen && !manifest.activationEvents.isEmpty()
            && !manifest.activationEvents.contains(projectOpenedEvent))
            continue;
        manifest.projectRoot = projectRoot;
        m_extensions << manifest;
        registerCommands(manifest);
    }
}

void OrvaneExtensionHost::registerCommands(const OrvaneExtensionManifest& extension)
{
    for (const OrvaneExtensionCommandContribution& command : extension.contributes.commands) {
        IdeCommandDefinition definition;
        // The extension's id goes in front so that equal command ids in different extensions stay
        // apart: "fmt" of "tools" becomes "tools.fmt".
        definition.id = extension.id + u'.' + command.id;
        definition.title = command.title;
        definition.subtitle = u"Extension: "_s + extension.name;
        definition.category = command.category.value_or(extension.name);
        definition.keywords = {extension.id, command.id};
        definition.extensionId = extension.id;
        // Command and extension are captured as copies, because a reload clears m_extensions. Only
        // `this` is borrowed, which the destructor covers by unregistering.
        definition.run = [this, command, fullId = definition.id, extension](IdeCommandInvocation) {
            return execute(command, fullId, extension);
        };
        m_registry.registerCommand(definition);
    }
}

// The parameters are values so that they live in the coroutine's frame: a reload may drop the
// registered definition while the script still runs.
QCoro::Task<void> OrvaneExtensionHost::execute(OrvaneExtensionCommandContribution command, QString fullId,
                                               OrvaneExtensionManifest extension)
{
    // Set before the script runs, so a script that prints nothing and exits with 0 leaves this
    // text standing, while output or a failure replaces it. A blank message leaves an earlier
    // pending one in place.
    if (command.message && !jsIsBlank(*command.message))
        m_message = *command.message;
    if (command.script && !jsIsBlank(*command.script)) {
        auto running = runScript(jsTrim(*command.script), fullId, extension, command.title);
        co_await running;
        co_return;
    }
    qDebug().noquote() << u"OrvaneExtensionHost: executed "_s + fullId + u" from "_s + extension.path;
}

// Yes and no are both recorded under the project, kind and digest, so either answer holds until
// the digest changes. Having nobody to ask, or getting no answer, counts as no for this run but is
// not recorded.
QCoro::Task<bool> OrvaneExtensionHost::trusted(OrvaneExtensionScriptQuestion question, QString digest)
{
    const std::optional<QString> projectRoot = question.extension.projectRoot;
    if (!projectRoot)
        co_return true;
    const QString project = CursorProjectConfigHelper::trustKey(*projectRoot);
    if (const std::optional<bool> answer = ProjectTrustStore::answer(m_storage, project, trustKind, digest))
        co_return *answer;
    // The local shared pointer keeps the object alive across the wait, even if setNeighbours
    // replaces it meanwhile.
    const std::shared_ptr<OrvaneExtensionHostNeighbours> neighbours = m_neighbours;
    if (!neighbours)
        co_return false;
    auto asking = neighbours->confirmProjectScript(std::move(question));
    const std::optional<bool> answer = co_await asking;
    if (!answer)
        co_return false;
    ProjectTrustStore::record(m_storage, project, trustKind, digest, *answer);
    co_return *answer;
}

QCoro::Task<void> OrvaneExtensionHost::runScript(QString script, QString fullId, OrvaneExtensionManifest extension,
                                                 QString title)
{
    const QFileInfo target(QDir(extension.path).filePath(script));
    if (!target.isFile()) {
        m_message = u"Extension script not found: "_s + script;
        co_return;
    }
    // Both sides are resolved through links before they are compared, otherwise a link or ".."
    // could make an outside file look inside. The added "/" matters too: "/x/tools-old/run.sh"
    // must not pass for a file of "/x/tools".
    const QString folder = QFileInfo(extension.path).canonicalFilePath();
    const QString resolved = target.canonicalFilePath();
    if (folder.isEmpty() || !resolved.startsWith(folder + u'/') || !QFileInfo(resolved).isFile()) {
        m_message = u"Extension script is outside its extension: "_s + script;
        co_return;
    }
    // The file that runs, in the copy: a link inside the folder is left out
    // of it, so the file it leads to runs.
    const QString inCopy = QDir(folder).relativeFilePath(resolved);

    // What is checked is what runs: the folder is read once, its digest made
    // from those bytes and the script run from their copy.
    const FolderSnapshot snapshot =
        FolderSnapshot::read(folder, FolderSnapshotLimits{folderEntryLimit, folderByteLimit});
    if (snapshot.error) {
        m_message = fullId + u" failed: the extension's folder cannot be copied ("_s + *snapshot.error + u')';
        co_return;
    }
    // The path was checked before the snapshot was taken, so the file may have vanished or become
    // a folder in between; the snapshot has the last word.
    const auto runs = std::find_if(snapshot.entries.begin(), snapshot.entries.end(), [&](const FolderSnapshotEntry& entry) {
        return !entry.folder && entry.path == inCopy;
    });
    if (runs == snapshot.entries.end()) {
        m_message = fullId + u" failed: "_s + script + u" changed while it was read"_s;
        co_return;
    }
    // Deleted with its contents when this coroutine's frame ends, so each early return cleans up.
    // It has to stay a local of this function, since the script needs it until it has exited or
    // been stopped.
    QTemporaryDir copy(QDir(QDir::tempPath()).filePath(u"orvane-extension-XXXXXX"_s));
    QString error;
    if (!copy.isValid() || !writeCopy(copy.path(), snapshot.entries, &error)) {
        m_message = fullId + u" failed: the extension's folder cannot be copied ("_s
                    + (copy.isValid() ? error : copy.errorString()) + u')';
        co_return;
    }

    // Judged by the path the manifest gives, not the one links lead to, and with case counted:
    // "run.sh" linking to "run" goes through the shell, "run.SH" is started directly.
    const bool shellScript = script.endsWith(u".sh"_s);
    // An application extension has no project of its own, so it gets the project of the last
    // reload, or none.
    const std::optional<QString> writable = extension.projectRoot ? extension.projectRoot : m_projectRoot;
    // Settled before the user is asked, because the question states whether the sandbox is used,
    // and nobody should be asked about a script that cannot start.
    auto launching = OrvaneExtensionSandbox::launch(OrvaneExtensionSandbox::layoutFor(folder, copy.path(), writable),
                                                    inCopy, shellScript);
    const OrvaneExtensionLaunch launch = co_await launching;
    if (launch.refusal) {
        m_message = fullId + u" did not run: "_s + *launch.refusal;
        co_return;
    }

    OrvaneExtensionScriptQuestion question;
    question.extension = extension;
    question.commandTitle = title;
    question.script = script;
    question.files = int(std::count_if(snapshot.entries.begin(), snapshot.entries.end(),
                                       [](const FolderSnapshotEntry& entry) { return !entry.folder; }));
    // With the project at "/p" this gives ".orvane/extensions/tools". Both ends are canonical, as
    // a linked project root would otherwise produce a path full of "..".
    if (extension.projectRoot)
        question.folder = QDir(QFileInfo(*extension.projectRoot).canonicalFilePath()).relativeFilePath(folder);
    question.sandboxed = launch.sandboxed;
    // The digest uses the resolved path inside the copy, so "run.sh" and "./run.sh" share one
    // answer.
    auto asking = trusted(std::move(question), trustDigest(inCopy, snapshot.entries));
    if (!(co_await asking)) {
        m_message = fullId + u" did not run: the project's extension is not trusted."_s;
        co_return;
    }

    ProcessOptions options;
    options.workingDirectory = launch.workingDirectory;
    options.unsetVariables = CursorSidecarProcess::secretVariables();
    std::shared_ptr<OrvaneProcess> process;
    try {
        auto starting = SafeProcessHelper::start(launch.program, launch.arguments, options);
        process = co_await starting;
        // A script that reads its input then sees the end at once instead of waiting until the
        // time limit.
        auto closing = process->closeStdin();
        co_await closing;
    } catch (...) {
        m_message = fullId + u" failed: "_s + ErrorText::of(std::current_exception());
        co_return;
    }
    auto output = std::make_shared<QByteArray>();
    // Chunks past the limit are still received and dropped, so the script does not stall on a full
    // pipe. With 1048000 bytes held, a chunk of 4096 adds only the 576 that fit.
    process->standardOutput().listen(process.get(), [output](const QByteArray& chunk) {
        if (output->size() < outputLimit)
            output->append(chunk.left(outputLimit - output->size()));
    });
    // Read and dropped, so that nothing piles up.
    process->standardError().listen(process.get(), [](const QByteArray&) {});
    auto waiting = process->exitCodeWithin(scriptLimit);
    const std::optional<int> exitCode = co_await waiting;
    if (!exitCode) {
        // The sandbox ends with its first process, and the reaper ends
        // everything below it when asked to stop: either way nothing the
        // script started outlives it.
        auto stopping = ProcessTreeKillHelper::terminateOrvaneProcess(process);
        co_await stopping;
        m_message = fullId + u" failed: timed out after "_s + QString::number(scriptLimit.count() / 1000) + u"s"_s;
        co_return;
    }
    // Output wins over the exit code: a script that prints "2 errors" and exits with 1 shows "2
    // errors". The exit code is mentioned only when nothing was printed.
    const QString printed = jsTrim(QString::fromUtf8(*output));
    if (!printed.isEmpty())
        m_message = firstLineOf(printed);
    else if (*exitCode != 0)
        m_message = fullId + u" failed (exit "_s + QString::number(*exitCode) + u')';
}

void OrvaneExtensionHost::Testing::setApplicationFolder(std::optional<QString> folder)
{
    applicationFolderOverride() = std::move(folder);
}
