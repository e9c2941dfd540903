#include "controller/editor_language_controller/controller_editor_language.h"

#include "services/lsp/lsp_config.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_server_registry.h"
#include "infra/async/event_loop_yield.h"
#include "infra/file_system/safe_join.h"
#include "services/project/ide_external_editor_path_helper.h"

#include <QDir>

namespace {

QString slashed(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

ControllerEditorLanguage::ControllerEditorLanguage() = default;
ControllerEditorLanguage::~ControllerEditorLanguage() = default;

void ControllerEditorLanguage::attachProject(const QString& analysisRoot, const QString& typeId)
{
    if (analysisRoot != m_analysisRoot) {
        m_servers.clear();
        m_diagnostics.clear();
        m_workspaceAnalyzed = false;
        m_primedPath.reset();
    }
    m_analysisRoot = analysisRoot;
    m_typeId = typeId;
    m_status = analysisRoot.isEmpty() ? EditorLanguageStatus::noRoot : EditorLanguageStatus::ready;
    Q_EMIT changed();
}

QCoro::Task<void> ControllerEditorLanguage::detach()
{
    m_analysisRoot.clear();
    m_typeId.clear();
    m_status = EditorLanguageStatus::idle;
    m_servers.clear();
    m_diagnostics.clear();
    m_workspaceAnalyzed = false;
    m_primedPath.reset();
    Q_EMIT changed();
    co_return;
}

std::optional<QString> ControllerEditorLanguage::projectRoot() const
{
    if (m_analysisRoot.isEmpty())
        return std::nullopt;
    return m_analysisRoot;
}

void ControllerEditorLanguage::setWorkspaceAnalyzed(bool analyzed)
{
    if (analyzed == m_workspaceAnalyzed)
        return;
    m_workspaceAnalyzed = analyzed;
    Q_EMIT changed();
}

std::optional<QString> ControllerEditorLanguage::absolutePathForRelative(const QString& editorPath) const
{
    if (const std::optional<QString> external = IdeExternalEditorPathHelper::decodeAbsolute(editorPath))
        return external;
    const QString path = slashed(editorPath);
    if (QDir::isAbsolutePath(path) || m_analysisRoot.isEmpty())
        return QDir::cleanPath(path);
    // A tab path never leads out of the project.
    return safeJoin(m_analysisRoot, path);
}

QCoro::Task<std::shared_ptr<LspConfig>> ControllerEditorLanguage::lspConfigForRelativePath(const QString& editorPath)
{
    if (m_status != EditorLanguageStatus::ready || m_analysisRoot.isEmpty())
        co_return std::shared_ptr<LspConfig>{};
    const std::optional<LspServerConfig> server = LspServerRegistry::configForPath(editorPath);
    if (!server)
        co_return std::shared_ptr<LspConfig>{};
    if (std::shared_ptr<LspConfig> running = m_servers.value(server->id))
        co_return running;
    std::shared_ptr<LspConfig> started = m_startServer ? m_startServer(*server, m_analysisRoot) : nullptr;
    if (started)
        m_servers.insert(server->id, started);
    co_return started;
}

void ControllerEditorLanguage::recordDiagnostics(const QString& editorPath, QList<LspErrors> diagnostics)
{
    m_diagnostics.insert(slashed(editorPath), std::move(diagnostics));
    ++m_diagnosticsRevision;
    Q_EMIT changed();
}

QList<LspErrors> ControllerEditorLanguage::lspDiagnosticsForRelative(const QString& editorPath) const
{
    return m_diagnostics.value(slashed(editorPath));
}

void ControllerEditorLanguage::notify(bool deferred)
{
    if (deferred)
        runAfterCurrentWork(this, [this] { Q_EMIT changed(); });
    else
        Q_EMIT changed();
}

void ControllerEditorLanguage::acquireScrivEditorLspAttachment()
{
    if (m_attachments++ == 0)
        Q_EMIT changed();
}

void ControllerEditorLanguage::releaseScrivEditorLspAttachment(bool deferNotify)
{
    if (m_attachments <= 0)
        return;
    if (--m_attachments == 0)
        notify(deferNotify);
}

void ControllerEditorLanguage::setActiveScrivEditorCanonicalPath(const std::optional<QString>& path, bool deferNotify)
{
    const std::optional<QString> canonical = path ? std::optional<QString>(lspCanonicalFilePath(*path)) : std::nullopt;
    if (canonical == m_activePath)
        return;
    m_activePath = canonical;
    if (m_primedPath != m_activePath)
        m_primedPath.reset();
    notify(deferNotify);
}

void ControllerEditorLanguage::markScrivEditorLspPrimed(const QString& path)
{
    const QString canonical = lspCanonicalFilePath(path);
    if (!isWorkspaceAnalysisReady() || m_attachments <= 0 || m_activePath != canonical || m_primedPath == canonical)
        return;
    m_primedPath = canonical;
    Q_EMIT changed();
}

bool ControllerEditorLanguage::isWorkspaceAnalysisReady() const
{
    return m_status == EditorLanguageStatus::ready && m_workspaceAnalyzed;
}

bool ControllerEditorLanguage::isLspInteractiveReady() const
{
    return isWorkspaceAnalysisReady() && m_attachments > 0 && m_activePath && m_primedPath
        && *m_primedPath == *m_activePath;
}
