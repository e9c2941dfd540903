#include "services/ide/orvane_extension_host.h"

#include "infra/error/error_text.h"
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

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString>& applicationFolderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

// The text form of a value read from the manifest; none for a missing or null one.
std::optional<QString> textOf(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return JsJson::stringify(*found);
}

QString textOr(const nlohmann::ordered_json& object, const char* key, const QString& fallback = {})
{
    return textOf(object, key).value_or(fallback);
}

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

const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key)
{
    static const nlohmann::ordered_json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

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

QString firstLineOf(const QString& trimmedOutput)
{
    return jsTrim(trimmedOutput.section(u'\n', 0, 0));
}

} // namespace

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
    theme.label = textOr(object, "label", theme.id);
    theme.path = textOr(object, "path");
    return theme;
}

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

OrvaneExtensionHost& OrvaneExtensionHost::instance()
{
    static OrvaneExtensionHost host;
    return host;
}

void OrvaneExtensionHost::setNeighbours(std::shared_ptr<OrvaneExtensionHostNeighbours> neighbours)
{
    m_neighbours = std::move(neighbours);
}

std::optional<QString> OrvaneExtensionHost::consumeLastUserMessage()
{
    std::optional<QString> message = std::move(m_message);
    m_message.reset();
    return message;
}

QString OrvaneExtensionHost::trustDigest(const QByteArray& manifest, const QString& script, const QByteArray& scriptBytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part with its length first, so no two different triples hash alike.
    for (const QByteArray& part : {manifest, script.toUtf8(), scriptBytes}) {
        hash.addData(QByteArray::number(part.size()) + '\n');
        hash.addData(part);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<void> OrvaneExtensionHost::reload(std::optional<QString> projectRoot)
{
    auto queued = m_reloads.run<void>([this, projectRoot]() { return reloadNow(projectRoot); });
    co_await queued;
}

QCoro::Task<void> OrvaneExtensionHost::reloadNow(std::optional<QString> projectRoot)
{
    IdeCommandRegistry& registry = IdeCommandRegistry::instance();
    for (const OrvaneExtensionManifest& extension : std::as_const(m_extensions))
        registry.unregisterExtensionCommands(extension.id);
    m_extensions.clear();

    const bool projectOpen = projectRoot.has_value();
    if (projectRoot && !jsIsBlank(*projectRoot)) {
        const QString root = QDir::cleanPath(jsTrim(*projectRoot));
        scanRoot(QDir(root).filePath(projectExtensionsFolder), root, projectOpen);
    }
    const QString support = applicationFolderOverride() ? *applicationFolderOverride() : AppPaths::dataDir();
    if (support.isEmpty())
        qWarning().noquote() << u"OrvaneExtensionHost: app support path unavailable: no data folder"_s;
    else
        scanRoot(QDir(support).filePath(u"extensions"_s), std::nullopt, projectOpen);
    co_return;
}

void OrvaneExtensionHost::scanRoot(const QString& folder, const std::optional<QString>& projectRoot, bool projectOpen)
{
    const QFileInfo rootInfo(folder);
    if (!rootInfo.isDir())
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString manifestPath = QDir(entry.filePath()).filePath(manifestFileName);
        if (!QFileInfo(manifestPath).isFile())
            continue;
        QString error;
        const std::optional<QByteArray> bytes = readAtMost(manifestPath, manifestLimit, &error);
        std::optional<nlohmann::ordered_json> json;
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
        definition.id = extension.id + u'.' + command.id;
        definition.title = command.title;
        definition.subtitle = u"Extension: "_s + extension.name;
        definition.category = command.category.value_or(extension.name);
        definition.keywords = {extension.id, command.id};
        definition.extensionId = extension.id;
        definition.run = [command, fullId = definition.id, extension](IdeCommandInvocation) {
            return instance().execute(command, fullId, extension);
        };
        IdeCommandRegistry::instance().registerCommand(definition);
    }
}

QCoro::Task<void> OrvaneExtensionHost::execute(OrvaneExtensionCommandContribution command, QString fullId,
                                               OrvaneExtensionManifest extension)
{
    if (command.message && !jsIsBlank(*command.message))
        m_message = *command.message;
    if (command.script && !jsIsBlank(*command.script)) {
        auto running = runScript(jsTrim(*command.script), fullId, extension, command.title);
        co_await running;
        co_return;
    }
    qDebug().noquote() << u"OrvaneExtensionHost: executed "_s + fullId + u" from "_s + extension.path;
}

QCoro::Task<bool> OrvaneExtensionHost::trusted(QString script, QByteArray scriptBytes, OrvaneExtensionManifest extension,
                                               QString title)
{
    if (!extension.projectRoot)
        co_return true;
    QString error;
    const std::optional<QByteArray> manifest =
        readAtMost(QDir(extension.path).filePath(manifestFileName), manifestLimit, &error);
    if (!manifest)
        co_return false;
    const QString project = CursorProjectConfigHelper::trustKey(*extension.projectRoot);
    const QString digest = trustDigest(*manifest, script, scriptBytes);
    ProjectTrustStore& store = ProjectTrustStore::instance();
    if (const std::optional<bool> answer = store.answer(project, trustKind, digest))
        co_return *answer;
    const std::shared_ptr<OrvaneExtensionHostNeighbours> neighbours = m_neighbours;
    if (!neighbours)
        co_return false;
    auto asking = neighbours->confirmProjectScript(extension, title, script);
    const std::optional<bool> answer = co_await asking;
    if (!answer)
        co_return false;
    store.record(project, trustKind, digest, *answer);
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
    const QString folder = QFileInfo(extension.path).canonicalFilePath();
    const QString resolved = target.canonicalFilePath();
    if (folder.isEmpty() || !resolved.startsWith(folder + u'/') || !QFileInfo(resolved).isFile()) {
        m_message = u"Extension script is outside its extension: "_s + script;
        co_return;
    }
    QString error;
    const std::optional<QByteArray> scriptBytes = readAtMost(resolved, manifestLimit * 16, &error);
    if (!scriptBytes) {
        m_message = fullId + u" failed: "_s + error;
        co_return;
    }
    auto asking = trusted(script, *scriptBytes, extension, title);
    if (!(co_await asking)) {
        m_message = fullId + u" did not run: the project's extension is not trusted."_s;
        co_return;
    }

    const bool shellScript = script.endsWith(u".sh"_s);
    const QString executable = shellScript ? u"sh"_s : resolved;
    const QStringList arguments = shellScript ? QStringList{resolved} : QStringList{};
    ProcessOptions options;
    options.workingDirectory = folder;
    options.unsetVariables = CursorSidecarProcess::secretVariables();
    std::shared_ptr<OrvaneProcess> process;
    try {
        auto starting = SafeProcessHelper::start(executable, arguments, options);
        process = co_await starting;
        auto closing = process->closeStdin();
        co_await closing;
    } catch (...) {
        m_message = fullId + u" failed: "_s + ErrorText::of(std::current_exception());
        co_return;
    }
    auto output = std::make_shared<QByteArray>();
    process->standardOutput().listen(process.get(), [output](const QByteArray& chunk) {
        if (output->size() < outputLimit)
            output->append(chunk.left(outputLimit - output->size()));
    });
    // Read and dropped, so that nothing piles up.
    process->standardError().listen(process.get(), [](const QByteArray&) {});
    auto waiting = process->exitCodeWithin(scriptLimit);
    const std::optional<int> exitCode = co_await waiting;
    if (!exitCode) {
        auto killing = ProcessTreeKillHelper::killOrvaneProcessTree(process);
        co_await killing;
        m_message = fullId + u" failed: timed out after "_s + QString::number(scriptLimit.count() / 1000) + u"s"_s;
        co_return;
    }
    const QString printed = jsTrim(QString::fromUtf8(*output));
    if (!printed.isEmpty())
        m_message = firstLineOf(printed);
    else if (*exitCode != 0)
        m_message = fullId + u" failed (exit "_s + QString::number(*exitCode) + u')';
}

void OrvaneExtensionHost::Testing::reset()
{
    OrvaneExtensionHost& host = instance();
    for (const OrvaneExtensionManifest& extension : std::as_const(host.m_extensions))
        IdeCommandRegistry::instance().unregisterExtensionCommands(extension.id);
    host.m_extensions.clear();
    host.m_message.reset();
    host.m_neighbours.reset();
}

void OrvaneExtensionHost::Testing::setApplicationFolder(std::optional<QString> folder)
{
    applicationFolderOverride() = std::move(folder);
}
