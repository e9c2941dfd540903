#include "widgets/ide_settings/ide_settings_dialog.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_controller/controller_project.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using CollaborationUi::label;

const QList<IdeSettingsDialog::SectionInfo>& IdeSettingsDialog::sections()
{
    static const QList<SectionInfo> all{
        {Section::editorTheme, QStringLiteral("Editor theme"), QStringLiteral("Editor"), false,
         QStringLiteral("Syntax colors and editor background for the code panel and diffs."), QStringLiteral("palette")},
        {Section::autoSave, QStringLiteral("Auto-save"), QStringLiteral("Editor"), false,
         QStringLiteral("Automatically save editor edits to disk and cloud after AI turns."), QStringLiteral("check")},
        {Section::sidePanels, QStringLiteral("Side panels"), QStringLiteral("Editor"), false,
         QStringLiteral("Drag Explorer, Editor, or AI into another column to swap layout."), QStringLiteral("view_quilt")},
        {Section::keyboardShortcuts, QStringLiteral("Keyboard shortcuts"), QStringLiteral("Environment"), false,
         QStringLiteral("Default bindings for the project editor and code panel."), QStringLiteral("keyboard")},
        {Section::installedRuntimes, QStringLiteral("Installed runtimes"), QStringLiteral("Environment"), false,
         QStringLiteral("Flutter, Node.js, AI assistant, and other preview tools."), QStringLiteral("build")},
        {Section::personalApiKey, QStringLiteral("Personal API key"), QStringLiteral("AI"), false,
         QStringLiteral("Read-only. Admin and super admin assign Cursor keys from Users."), QStringLiteral("vpn_key")},
        {Section::teamAccess, QStringLiteral("Team & access"), QStringLiteral("Project"), true,
         QStringLiteral("Invite collaborators, manage roles, and review members."), QStringLiteral("group")},
        {Section::integrations, QStringLiteral("Integrations"), QStringLiteral("Project"), false,
         QStringLiteral("Connect Firebase and other services for this app."), QStringLiteral("extension")},
    };
    return all;
}

QList<IdeSettingsDialog::Section> IdeSettingsDialog::visibleSections(bool hasProject)
{
    QList<Section> out;
    for (const SectionInfo& info : sections()) {
        if (info.section == Section::autoSave || (info.requiresProject && !hasProject))
            continue;
        out.append(info.section);
    }
    return out;
}

namespace {

const IdeSettingsDialog::SectionInfo& infoOf(IdeSettingsDialog::Section section)
{
    for (const IdeSettingsDialog::SectionInfo& info : IdeSettingsDialog::sections())
        if (info.section == section)
            return info;
    return IdeSettingsDialog::sections().first();
}

} // namespace

IdeSettingsDialog::Hooks IdeSettingsDialog::applicationHooks()
{
    Hooks h;
    h.liveProject = [](const ProjectModel& given) -> std::optional<ProjectModel> {
        const auto& open = appContainer().read(projectController).selectedProject();
        if (open && open->uid == given.uid)
            return open;
        if (auto listed = appContainer().read(dashboardController).projectById(given.uid))
            return listed;
        return given;
    };
    h.teamAccessPanel = [](const ProjectModel& project, std::function<void()> afterLeaving) -> QWidget* {
        return new ProjectTeamAccessPanel(appContainer().read(projectCollaborationController), project,
                                          std::move(afterLeaving));
    };
    h.watchProject = [](QObject* context, std::function<void()> changed) {
        QObject::connect(&appContainer().read(dashboardController), &ControllerDashboard::changed, context,
                         [changed] { changed(); });
        QObject::connect(&appContainer().read(projectController), &ControllerProject::changed, context,
                         [changed] { changed(); });
    };
    return h;
}

IdeSettingsDialog::IdeSettingsDialog(std::optional<ProjectModel> project, std::optional<Section> initial, Hooks hooks,
                                     QWidget* parent)
    : QWidget(parent), m_project(std::move(project)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("IdeSettingsDialog"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("IdeSettingsSections"));
    m_list->setFixedWidth(220);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: 13px; }"
                                         "QListWidget::item { padding: 6px 8px; border-radius: 8px; }"
                                         "QListWidget::item:selected { color: %2; background: %3; font-weight: 600; }")
                              .arg(ThemeHelper::textSecondary.css(), ThemeHelper::primary.css(),
                                   ThemeHelper::panel.css()));
    QString group;
    for (const Section section : visibleSections(m_project.has_value())) {
        const SectionInfo& info = infoOf(section);
        if (info.group != group) {
            group = info.group;
            auto* header = new QListWidgetItem(group.toUpper(), m_list);
            header->setFlags(Qt::NoItemFlags);
            header->setForeground(ThemeHelper::textMuted.toQColor());
        }
        auto* item = new QListWidgetItem(MaterialIcons::icon(info.icon, 16, ThemeHelper::textSecondary), info.title, m_list);
        item->setData(Qt::UserRole, int(section));
    }
    row->addWidget(m_list);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && item->data(Qt::UserRole).isValid())
            select(Section(item->data(Qt::UserRole).toInt()));
    });

    m_pane = new QWidget(this);
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    m_paneLayout->setSpacing(4);
    row->addWidget(m_pane, 1);

    if (m_hooks.watchProject && m_project) {
        QPointer<IdeSettingsDialog> self(this);
        m_hooks.watchProject(this, [self] {
            if (!self)
                return;
            if (auto* panel = qobject_cast<ProjectTeamAccessPanel*>(self->m_body))
                if (auto live = self->liveProject())
                    panel->setProject(*live);
        });
    }
    const bool teamAccess = initial == Section::teamAccess && m_project;
    select(teamAccess ? Section::teamAccess : Section::editorTheme);
}

std::optional<ProjectModel> IdeSettingsDialog::liveProject() const
{
    if (!m_project)
        return std::nullopt;
    return m_hooks.liveProject ? m_hooks.liveProject(*m_project) : m_project;
}

void IdeSettingsDialog::select(Section section)
{
    if (!visibleSections(m_project.has_value()).contains(section))
        return;
    const bool changed = section != m_selected || !m_body;
    m_selected = section;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole) == int(section) && m_list->currentRow() != i)
            m_list->setCurrentRow(i);
    if (changed)
        rebuildPane();
}

void IdeSettingsDialog::rebuildPane()
{
    while (QLayoutItem* item = m_paneLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_body = nullptr;
    const SectionInfo& info = infoOf(m_selected);
    m_paneLayout->addWidget(label(info.group + QStringLiteral(" \u203A ") + info.title, 11, 500, ThemeHelper::textMuted, m_pane));
    QLabel* title = label(info.title, 18, 700, ThemeHelper::text, m_pane);
    title->setObjectName(QStringLiteral("IdeSettingsSectionTitle"));
    m_paneLayout->addWidget(title);
    QLabel* description = label(info.description, 12, 400, ThemeHelper::textSecondary, m_pane);
    description->setWordWrap(true);
    m_paneLayout->addWidget(description);
    m_paneLayout->addSpacing(10);

    auto* scroll = new QScrollArea(m_pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    const std::optional<ProjectModel> live = liveProject();
    if (m_selected == Section::teamAccess && live && m_hooks.teamAccessPanel) {
        QPointer<IdeSettingsDialog> self(this);
        m_body = m_hooks.teamAccessPanel(*live, [self] {
            if (self)
                CollaborationUi::popRouteOf(self);
        });
    } else {
        m_body = label(QStringLiteral("These settings are not available in this version yet."), 13, 400,
                       ThemeHelper::textMuted);
        m_body->setObjectName(QStringLiteral("IdeSettingsUnavailable"));
        static_cast<QLabel*>(m_body)->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }
    // No style sheet on the body (the kit's buttons inside paint themselves);
    // the scroll area fills what it holds, so the fill is turned off after.
    scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_paneLayout->addWidget(scroll, 1);
}

OrvaneModalRoute* IdeSettingsDialog::open(QWidget* context, std::optional<ProjectModel> project, bool openTeamAccess,
                                          Hooks hooks)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.ide_settings");
    return openAppDialog(
        context,
        [project, openTeamAccess, hooks](OrvaneModalRoute&) -> QWidget* {
            auto* body = new IdeSettingsDialog(project, openTeamAccess ? std::optional(Section::teamAccess) : std::nullopt,
                                               hooks);
            body->setMinimumHeight(480);
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Settings");
            config.width = maxWidth;
            config.maxHeight = maxHeight;
            return new OrvaneDialogShell(config, body);
        },
        options);
}

QCoro::Task<void> showIdeSettingsDialog(QWidget* context, std::optional<ProjectModel> project, bool openTeamAccess)
{
    OrvaneModalRoute* route = IdeSettingsDialog::open(context, std::move(project), openTeamAccess);
    if (!route)
        co_return;
    auto waiting = OrvaneModalRoute::popResult(route);
    co_await waiting;
}
