/*
 * Shows settings as a searchable section list on the left and one section's pane on the right. The
 * table in sections() feeds the list, the headings and the search; visibleSections() filters it by
 * project and query. A click or a changed query ends in select(), which stores the section and has
 * rebuildPane() replace the pane with what makeBody() creates. Settings, account, project and some
 * panels come through the shared Neighbours object, whose watch callbacks refresh the open pane.
 * open() wraps the dialog in a shell on a modal route.
 */
#include "widgets/ide_settings/ide_settings_dialog.h"

#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/project_settings_dialog_widget.h"
#include "widgets/dashboard_view/transfer_project_ownership_popup_widget.h"
#include "controller/account_controller/controller_account.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "services/ide/ide_keymap.h"
#include "services/runtime/orvane_runtime_profile.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/ide_settings/ide_settings_key_status.h"
#include "widgets/ide_settings/ide_settings_panels.h"
#include "widgets/ide_settings/integrations_catalog_widget.h"
#include "widgets/popup/runtime_setup_dialog_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QVBoxLayout>

// The table's order is the order of the list. Entries of one group must stay next to each other,
// because rebuildList() writes a heading at each change of group and a split group would get two.
// The bool marks a section that needs a project.
const QList<IdeSettingsDialog::SectionInfo>& IdeSettingsDialog::sections()
{
    // Being static, the table lives on after the call, which is what lets infoOf() and its callers
    // hold references into it.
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
         QStringLiteral("Your own model endpoint key, kept in the secure store, and the model endpoint key an admin "
                        "assigned from Users."),
         QStringLiteral("vpn_key")},
        {Section::promptOptimization, QStringLiteral("Prompt optimization"), QStringLiteral("AI"), false,
         QStringLiteral("Whether the composer asks before a charged rewrite of your draft prompt."),
         QStringLiteral("auto_fix_high")},
        {Section::teamAccess, QStringLiteral("Team & access"), QStringLiteral("Project"), true,
         QStringLiteral("Invite collaborators, manage roles, and review members."), QStringLiteral("group")},
        {Section::integrations, QStringLiteral("Integrations"), QStringLiteral("Project"), false,
         QStringLiteral("Connect Firebase and other services for this app."), QStringLiteral("extension")},
    };
    return all;
}

namespace {

// A section without an entry falls back to the first one, so the reference is valid as long as the
// table isn't empty.
const IdeSettingsDialog::SectionInfo& infoOf(IdeSettingsDialog::Section section)
{
    for (const IdeSettingsDialog::SectionInfo& info : IdeSettingsDialog::sections())
        if (info.section == section)
            return info;
    return IdeSettingsDialog::sections().first();
}

} // namespace

// Builds the text a query is matched against: the table's title, group and description plus words
// for what the pane holds. The result is lower-cased to fit the lower-cased query in
// matchesQuery(). A new section needs a case here only if its table texts aren't enough to find
// it.
QString IdeSettingsDialog::searchCorpus(Section section, const std::optional<ProjectModel>& project)
{
    const SectionInfo& info = infoOf(section);
    QStringList texts{info.title, info.group, info.description};
    switch (section) {
    case Section::editorTheme:
        for (CodeEditorThemeId id : CodeEditorThemeIds::all())
            texts.append(CodeEditorThemeIds::label(id));
        break;
    case Section::autoSave:
        texts << QStringLiteral("Edits save to disk automatically and cloud saves run after AI turns finish.")
              << QStringLiteral("Use ") + IdeKeymap::displayLabelFor(IdeKeyBindingId::save) +
                     QStringLiteral(" to save to disk and cloud.");
        break;
    case Section::sidePanels:
        texts << QStringLiteral("AI assistant") << QStringLiteral("project explorer") << QStringLiteral("panel order")
              << QStringLiteral("drag") << QStringLiteral("reorder") << QStringLiteral("layout")
              << QStringLiteral("sidebar");
        break;
    case Section::keyboardShortcuts:
        // The formatted activator goes in too, so a binding can be found by its keys as well as by
        // its label or description.
        for (const IdeKeyBinding& binding : IdeKeymap::bindings())
            texts << binding.label << binding.description
                  << binding.label + QStringLiteral(" \u2014 ") +
                         IdeKeymap::formatActivator(binding.activator);
        break;
    case Section::installedRuntimes:
        // The names come from the runtime panel's own component list, so a component added there
        // becomes searchable without an edit here.
        for (OrvaneRuntimeComponent component : RuntimeSetupPanel::tableComponents())
            texts << OrvaneRuntimeComponents::label(component);
        texts << QStringLiteral("runtime") << QStringLiteral("version") << QStringLiteral("status")
              << QStringLiteral("install") << QStringLiteral("reinstall") << QStringLiteral("uninstall")
              << QStringLiteral("checking") << QStringLiteral("installed") << QStringLiteral("preview")
              << QStringLiteral("tools");
        break;
    case Section::personalApiKey:
        texts << QStringLiteral("api key") << QStringLiteral("personal") << QStringLiteral("byok")
              << QStringLiteral("credits") << QStringLiteral("admin") << QStringLiteral("endpoint")
              << QStringLiteral("assigned");
        break;
    case Section::promptOptimization:
        texts << QStringLiteral("optimize") << QStringLiteral("prompt") << QStringLiteral("confirm")
              << QStringLiteral("ask");
        break;
    case Section::teamAccess:
        texts << QStringLiteral("Invite by email") << QStringLiteral("Members") << QStringLiteral("roles")
              << QStringLiteral("collaborators") << QStringLiteral("access");
        // The project's name is a search word for the sections about the project, so typing it
        // brings them up.
        if (project)
            texts << project->name;
        break;
    case Section::integrations:
        texts << QStringLiteral("firebase") << QStringLiteral("google") << QStringLiteral("github")
              << QStringLiteral("connect") << QStringLiteral("integrations");
        if (project)
            texts << project->name;
        break;
    }
    // The texts are joined by spaces and query pieces contain no whitespace, so a piece can't
    // match across the end of one text and the start of the next.
    return texts.join(QLatin1Char(' ')).toLower();
}

// Each piece of the query must occur somewhere in the corpus, in any order and also inside a word.
// "fire conn" finds Integrations through "firebase" and "connect", while "fire zzz" finds nothing.
bool IdeSettingsDialog::matchesQuery(Section section, const QString& query, const std::optional<ProjectModel>& project)
{
    const QStringList pieces = query.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // A blank query has no pieces and matches, so the unfiltered list goes through the same path.
    if (pieces.isEmpty())
        return true;
    const QString corpus = searchCorpus(section, project);
    for (const QString& piece : pieces)
        if (!corpus.contains(piece))
            return false;
    return true;
}

QList<IdeSettingsDialog::Section> IdeSettingsDialog::visibleSections(const std::optional<ProjectModel>& project,
                                                                     const QString& query)
{
    QList<Section> out;
    for (const SectionInfo& info : sections()) {
        // Auto-save is left out whatever the query, though it keeps its table entry, corpus and
        // body. Team & access needs a project. These checks come first, so no corpus is built for
        // a section that can't be listed.
        if (info.section == Section::autoSave || (info.requiresProject && !project))
            continue;
        if (matchesQuery(info.section, query, project))
            out.append(info.section);
    }
    return out;
}

// The two flags give four texts. For an administrator the text points to Users in both cases; for
// others it says who can change or assign the key.
QString IdeSettingsDialog::apiKeyStatusText(bool administrator, bool keySet)
{
    if (administrator && keySet)
        return QStringLiteral("This key was assigned from Users. Open Users to replace it for yourself, a dev, or any "
                              "other account.");
    if (administrator)
        return QStringLiteral("Assign model endpoint keys from Users \u2014 including your own and every dev. Without an "
                              "assigned key, AI uses your model endpoint key below.");
    if (keySet)
        return QStringLiteral("An admin assigned a model endpoint key to this account. AI uses that key and does not spend "
                              "Orvane credits. Ask an admin if you need it changed.");
    return QStringLiteral("Only an admin or super admin can assign a model endpoint key from Users. Without one, AI uses "
                          "your model endpoint key below.");
}


// The neighbours must not be null: they are used here without a check, with or without a project.
// The widgets are made first, then the watches are set, then the selection, since rebuildList()
// and rebuildPane() read all of these.
IdeSettingsDialog::IdeSettingsDialog(std::optional<ProjectModel> project, std::optional<Section> initial,
                                     std::shared_ptr<Neighbours> neighbours, QWidget* parent)
    : QWidget(parent), m_project(std::move(project)),
      m_neighbours(std::move(neighbours))
{
    setObjectName(QStringLiteral("IdeSettingsDialog"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(10);
    OrvaneSearchTextField::Options search;
    search.hintText = QStringLiteral("Search settings");
    search.width = 220;
    search.onChanged = [this](const QString& text) { setQuery(text); };
    auto* searchField = new OrvaneSearchTextField(search, this);
    searchField->setObjectName(QStringLiteral("IdeSettingsSearch"));
    left->addWidget(searchField);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("IdeSettingsSections"));
    m_list->setFixedWidth(220);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: %5px; }"
                                         "QListWidget::item { padding: 6px 8px; border-radius: 8px; }"
                                         "QListWidget::item:selected { color: %2; background: %3; font-weight: 600;"
                                         " border: 1px solid %4; }")
                              .arg(ThemeHelper::textSecondary.css(), ThemeHelper::primary.css(),
                                   ThemeHelper::panel.css(), ThemeHelper::hairline.css()).arg(TypeScale::body));
    left->addWidget(m_list, 1);
    // Stands in for the list when nothing matches. It has the same width and stretch, so the left
    // column keeps its shape when rebuildList() swaps the two.
    m_noMatch = kitLabel(QStringLiteral("No matching settings"), 13, 400, ThemeHelper::textMuted, this);
    m_noMatch->setObjectName(QStringLiteral("IdeSettingsNoMatch"));
    m_noMatch->setFixedWidth(220);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->hide();
    left->addWidget(m_noMatch, 1);
    row->addLayout(left);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Headings carry no section in Qt::UserRole and the current item can be null, so both are
        // passed over.
        if (item && item->data(Qt::UserRole).isValid())
            select(Section(item->data(Qt::UserRole).toInt()));
    });

    m_pane = new QWidget(this);
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    m_paneLayout->setSpacing(4);
    row->addWidget(m_pane, 1);

    if (m_project) {
        // The callback may run after the dialog is gone, so it goes through a QPointer that turns
        // null on destruction instead of a bare this.
        QPointer<IdeSettingsDialog> self(this);
        m_neighbours->watchProject(this, [self] {
            if (!self)
                return;
            // The cast is null while another section's body is shown, so a project change then
            // does nothing here; makeBody() fetches the live project when the section is opened.
            // The open panel is handed the newer copy rather than rebuilt.
            if (auto* panel = qobject_cast<ProjectTeamAccessPanel*>(self->m_body))
                if (auto live = self->liveProject())
                    panel->setProject(*live);
        });
    }
    {
        QPointer<IdeSettingsDialog> self(this);
        m_neighbours->watchAccount(this, [self] {
            // Of the panes, only the key status is rebuilt on an account change, because
            // makeBody() copies the assigned key into it at creation.
            if (self && self->m_selected == Section::personalApiKey)
                self->rebuildPane();
        });
    }
    // Team access is the one initial section honoured here, and only with a project; any other
    // value starts at the editor theme. open() reaches other sections through select() afterwards.
    const bool teamAccess = initial == Section::teamAccess && m_project;
    m_selected = teamAccess ? Section::teamAccess : Section::editorTheme;
    // m_selected has to be set before this, since rebuildList() marks its row as current.
    rebuildList();
    rebuildPane();
}

// The stored project serves as the key for asking the neighbours for the current copy. The answer
// can be empty even when the dialog was opened with a project, so callers check it.
std::optional<ProjectModel> IdeSettingsDialog::liveProject() const
{
    if (!m_project)
        return std::nullopt;
    return m_neighbours->liveProject(*m_project);
}

// Computed anew at each call, so a changed project or query counts at once without a cached list
// to keep in step.
QList<IdeSettingsDialog::Section> IdeSettingsDialog::listedSections() const
{
    return visibleSections(liveProject(), m_query);
}

void IdeSettingsDialog::setQuery(const QString& text)
{
    // Trimming first means that typing a space after "theme" gives the same query and rebuilds
    // nothing.
    const QString query = text.trimmed();
    if (query == m_query)
        return;
    m_query = query;
    rebuildList();
    if (!listedSections().contains(m_selected)) {
        // After the frame, as the list settles: the first visible section.
        QPointer<IdeSettingsDialog> self(this);
        // The check runs later through the event loop, by which time the dialog may be gone, hence
        // the guard.
        GuardedScope::post(this, [self] { if (self) self->keepValidSelection(); });
    }
    // With no match the pane is hidden, not emptied. Clearing the query shows it again with the
    // same section.
    m_pane->setVisible(!listedSections().isEmpty());
}

// The list is computed again because the query may have changed since this was posted. If nothing
// is listed the selection stays, so it is still there when the query is cleared; if the section is
// listed again, nothing moves.
void IdeSettingsDialog::keepValidSelection()
{
    const QList<Section> listed = listedSections();
    if (!listed.isEmpty() && !listed.contains(m_selected))
        select(listed.first());
}

void IdeSettingsDialog::rebuildList()
{
    // Clearing and refilling the list can change the current item, and the resulting signal would
    // call select() halfway through the rebuild.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const QList<Section> listed = listedSections();
    // Holds the group of the last heading written. Editor theme and Side panels share one "EDITOR"
    // heading; the first Environment section then starts the next. A group whose sections are
    // filtered out gets no heading.
    QString group;
    for (const Section section : listed) {
        const SectionInfo& info = infoOf(section);
        if (info.group != group) {
            group = info.group;
            auto* header = new QListWidgetItem(group.toUpper(), m_list);
            // Without flags the heading can't be selected or clicked into the selection; it also
            // gets no section data, which the item handler relies on.
            header->setFlags(Qt::NoItemFlags);
            header->setForeground(ThemeHelper::textMuted.toQColor());
        }
        auto* item = new QListWidgetItem(MaterialIcons::icon(info.icon, 16, ThemeHelper::textSecondary), info.title, m_list);
        item->setData(Qt::UserRole, int(section));
        // When the selected section is filtered out, no row is made current and the pane's section
        // stays stored in m_selected.
        if (section == m_selected)
            m_list->setCurrentItem(item);
    }
    m_list->setVisible(!listed.isEmpty());
    m_noMatch->setVisible(listed.isEmpty());
}

// Requests for a section that isn't listed are dropped, so neither the project rule nor the search
// filter can be bypassed from outside.
void IdeSettingsDialog::select(Section section)
{
    if (!listedSections().contains(section))
        return;
    // Compared before m_selected is overwritten. A missing body also counts as a change, so the
    // pane is built even for the section already stored.
    const bool changed = section != m_selected || !m_body;
    // Stored before the row moves: setCurrentRow() emits currentItemChanged, which calls select()
    // again. That inner call then finds the same section and leaves the rebuild to this one; the
    // other order would build the pane twice.
    m_selected = section;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole) == int(section) && m_list->currentRow() != i)
            m_list->setCurrentRow(i);
    if (changed)
        rebuildPane();
}

// Replaces the whole pane: breadcrumb, title, description and a scroll area around the new body.
// State kept only in the old body's widgets is lost, which is why select() skips this when the
// section is unchanged.
void IdeSettingsDialog::rebuildPane()
{
    while (QLayoutItem* item = m_paneLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the widget alive until the event loop runs, so a rebuild
            // started from one of its own signals doesn't destroy it mid-call. Hiding it keeps the
            // old content from showing until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() gives up the layout item, and deleting it doesn't delete its widget. The
        // spacing item has no widget and needs just this.
        delete item;
    }
    // Cleared before the new body is made, so the pointer doesn't go on naming a widget that is
    // due for deletion.
    m_body = nullptr;
    const SectionInfo& info = infoOf(m_selected);
    m_paneLayout->addWidget(kitLabel(info.group + QStringLiteral(" \u203A ") + info.title, 11, 500,
                                     ThemeHelper::textMuted, m_pane));
    QLabel* title = kitLabel(info.title, 18, 700, ThemeHelper::text, m_pane);
    title->setObjectName(QStringLiteral("IdeSettingsSectionTitle"));
    m_paneLayout->addWidget(title);
    QLabel* description = kitLabel(info.description, 12, 400, ThemeHelper::textSecondary, m_pane);
    description->setWordWrap(true);
    m_paneLayout->addWidget(description);
    m_paneLayout->addSpacing(10);

    auto* scroll = new QScrollArea(m_pane);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width; with the horizontal bar off, wider content would
    // be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_body = makeBody();
    // No style sheet on the body (the kit's buttons inside paint themselves);
    // the scroll area fills what it holds, so the fill is turned off after.
    scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_paneLayout->addWidget(scroll, 1);
}

// Creates the body for the selected section. The widgets made here get no parent; the scroll area
// in rebuildPane() takes ownership. Every section has its own case, and a new one without a case
// would show an empty widget.
QWidget* IdeSettingsDialog::makeBody()
{
    auto& settings = m_neighbours->settings();
    switch (m_selected) {
    case Section::editorTheme:
        return new EditorThemeSettingsPanel(settings);
    case Section::autoSave:
        return new AutoSaveSettingsPanel(settings);
    case Section::sidePanels: {
        auto* holder = new QWidget();
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new IdeLayoutSettingsBoard(settings, holder));
        // Takes up the height left over, so the board stays at the top of the scroll area.
        column->addStretch(1);
        return holder;
    }
    case Section::keyboardShortcuts:
        return new KeyboardShortcutsSettingsPanel();
    case Section::installedRuntimes:
        return new RuntimeSetupPanel();
    case Section::personalApiKey: {
        // Read at each build, so the rebuild after an account change picks up the new role and
        // key.
        const auto [administrator, key] = m_neighbours->assignedKey();
        return new AssignedApiKeyStatus(administrator, key);
    }
    case Section::promptOptimization:
        return new PromptOptimizationSettingsPanel(m_neighbours->localStore());
    case Section::teamAccess: {
        // The project may have gone since the section was listed. The case then breaks out and the
        // pane gets an empty widget instead of a panel for a missing project.
        const std::optional<ProjectModel> live = liveProject();
        if (live) {
            QPointer<IdeSettingsDialog> self(this);
            // The callback closes the entire settings dialog, not just this pane. The guard covers
            // a call that arrives after the dialog has been destroyed.
            return m_neighbours->teamAccessPanel(*live, [self] {
                if (self)
                    CollaborationUi::popRouteOf(self);
            });
        }
        break;
    }
    case Section::integrations:
        return m_neighbours->integrationsCatalog(liveProject());
    }
    return new QWidget();
}

// The start section can come in two ways. openTeamAccess goes through the constructor, and section
// is selected afterwards, so it wins when it is listed: true together with Section::integrations
// ends on Integrations. A section that isn't listed, such as autoSave, leaves the constructor's
// choice in place.
OrvaneModalRoute* IdeSettingsDialog::open(QWidget* context, std::optional<ProjectModel> project, bool openTeamAccess,
                                          std::shared_ptr<Neighbours> neighbours, std::optional<Section> section)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.ide_settings");
    // The builder captures copies, and its shared pointer keeps the neighbours alive until the
    // dialog holds its own.
    return openAppDialog(
        context,
        [project, openTeamAccess, neighbours, section](OrvaneModalRoute&) -> QWidget* {
            auto* body = new IdeSettingsDialog(project, openTeamAccess ? std::optional(Section::teamAccess) : std::nullopt,
                                               neighbours);
            if (section)
                body->select(*section);
            body->setMinimumHeight(480);
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Settings");
            config.width = maxWidth;
            config.maxHeight = maxHeight;
            return new OrvaneDialogShell(config, body);
        },
        options);
}

// Completes when the dialog has closed, or at once when no route could be opened. The popped value
// is ignored, since changes are made in the panels and not on closing.
QCoro::Task<void> showIdeSettingsDialog(QWidget* context, std::shared_ptr<IdeSettingsDialog::Neighbours> neighbours,
                                        std::optional<ProjectModel> project, bool openTeamAccess)
{
    OrvaneModalRoute* route = IdeSettingsDialog::open(context, std::move(project), openTeamAccess, std::move(neighbours));
    if (!route)
        co_return;
    auto waiting = OrvaneModalRoute::popResult(route);
    co_await waiting;
}
