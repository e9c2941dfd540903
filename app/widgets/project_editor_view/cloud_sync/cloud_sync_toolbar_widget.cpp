/*
 * Shows the save chip in the toolbar and keeps the git controller informed of editor activity.
 * Signals from the session, git, project and account controllers lead to refresh(), which gathers
 * a CloudSyncChipState, has CloudSyncChip::look() turn it into a look, and hands that to the
 * button and its content. The button is rebuilt only when its enabled state flips; other changes
 * are repainted in place. A click opens the Save dialog with the same shared controllers.
 */
#include "widgets/project_editor_view/cloud_sync/cloud_sync_toolbar_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_git_controller/controller_project_git.h"
#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/toolbar/orvane_toolbar_segment_button.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int iconSize = 16;
constexpr int gap = 6;

QString iconName(CloudSyncChipIcon icon)
{
    switch (icon) {
    case CloudSyncChipIcon::cloudOff:
        return QStringLiteral("cloud_off");
    case CloudSyncChipIcon::cloudDone:
        return QStringLiteral("cloud_done");
    case CloudSyncChipIcon::sync:
        return QStringLiteral("sync");
    // Progress shares the save name here, but paintEvent() draws no icon for it because the
    // spinner takes that place.
    case CloudSyncChipIcon::save:
    case CloudSyncChipIcon::progress:
        break;
    }
    return QStringLiteral("save");
}

QFont labelFont()
{
    // sizeHint() and paintEvent() both take the font from here, so the label is measured with the
    // font it is drawn in.
    return ThemeHelper::font({CustomTextSize::size12(), 600, std::nullopt, 1.1});
}

} // namespace

// The chip's icon and label.
class CloudSyncChipContent final : public QWidget {
public:
    explicit CloudSyncChipContent(QWidget* parent = nullptr) : QWidget(parent)
    {
        m_spinner = new OrvaneSpinner(iconSize, this);
        m_spinner->setStroke(2, 0);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->hide();
        // Mouse events pass through the content and the spinner, so a press on the icon or label
        // lands on the button around them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLook(const CloudSyncChipLook& look, bool compact)
    {
        m_look = look;
        m_compact = compact;
        m_spinner->setColor(look.iconColor.toQColor());
        m_spinner->setVisible(look.icon == CloudSyncChipIcon::progress);
        // Centres the spinner vertically: at a height of 20 it sits at (20 - 16) / 2 = 2.
        // resizeEvent() repeats this, as the height can change without a new look.
        m_spinner->move(0, (height() - iconSize) / 2);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        if (m_compact)
            return {iconSize, iconSize};
        // A label 40 wide gives 16 + 6 + 40 + 2 = 64. paintEvent() then has 64 - 22 = 42 for the
        // text, and the spare 2 keeps fractional text widths from causing an ellipsis.
        return {iconSize + gap + QFontMetrics(labelFont()).horizontalAdvance(m_look.label) + 2, iconSize + 4};
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_spinner->move(0, (height() - iconSize) / 2); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_look.icon != CloudSyncChipIcon::progress)
            MaterialIcons::paint(&painter, QRectF(0, (height() - iconSize) / 2.0, iconSize, iconSize),
                                 iconName(m_look.icon), iconSize, m_look.iconColor.toQColor());
        if (m_compact)
            return;
        painter.setFont(labelFont());
        painter.setPen(m_look.labelColor.toQColor());
        const QRectF text(iconSize + gap, 0, width() - iconSize - gap, height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(labelFont()).elidedText(m_look.label, Qt::ElideRight, text.width()));
    }

private:
    CloudSyncChipLook m_look;
    bool m_compact = false;
    OrvaneSpinner* m_spinner = nullptr;
};

CloudSyncToolbarWidget::CloudSyncToolbarWidget(std::shared_ptr<EditorControllers> controllers, ProjectModel project,
                                               bool compact, QWidget* parent)
    : QWidget(parent), m_controllers(std::move(controllers)), m_project(std::move(project)), m_compact(compact)
{
    setObjectName(QStringLiteral("cloud_sync_toolbar_chip"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    ControllerIdeSession& session = m_controllers->ideSession();
    ControllerProjectGit& git = m_controllers->git();
    // Starting values for the handler below, which reacts to differences from them and not to what
    // was true before the chip existed.
    m_lastUnsaved = session.hasVisibleUnsavedEdits();
    m_lastLocalWrites = session.localWriteRevision();
    connect(&session, &ControllerIdeSession::changed, this, [this] {
        ControllerIdeSession& ide = m_controllers->ideSession();
        ControllerProjectGit& controller = m_controllers->git();
        const bool unsaved = ide.hasVisibleUnsavedEdits();
        // Only the step from no unsaved edits to some is reported; further changes while edits are
        // still unsaved do not repeat it.
        if (unsaved && !m_lastUnsaved)
            controller.noteLocalEdits();
        m_lastUnsaved = unsaved;
        const int writes = ide.localWriteRevision();
        if (writes != m_lastLocalWrites) {
            // The revision is recorded even when git is the writer. If it goes from 4 to 5 during
            // a git write, no refresh is scheduled, and the next session signal does not mistake
            // that write for a new one; a later 6 does schedule a refresh.
            m_lastLocalWrites = writes;
            if (!controller.isApplyingGitWrite())
                controller.scheduleRefresh();
        }
        refresh();
    });
    connect(&git, &ControllerProjectGit::changed, this, [this] { refresh(); });
    connect(&m_controllers->project(), &ControllerProject::changed, this, [this] { refresh(); });
    connect(&m_controllers->account(), &ControllerAccount::changed, this, [this] { refresh(); });
    // After the first frame: edits already waiting count as local edits.
    QPointer<CloudSyncToolbarWidget> self = this;
    // The handler above cannot report these edits, because m_lastUnsaved already started out true
    // for them.
    GuardedScope::post(this, [self] {
        if (self && self->m_controllers->ideSession().hasVisibleUnsavedEdits())
            self->m_controllers->git().noteLocalEdits();
    });
    refresh();
}

CloudSyncToolbarWidget::~CloudSyncToolbarWidget() = default;

void CloudSyncToolbarWidget::setProject(const ProjectModel& project)
{
    // The project decides whether the chip is view-only and which project a click opens, so the
    // look is worked out again.
    m_project = project;
    refresh();
}

CloudSyncChipState CloudSyncToolbarWidget::chipState() const
{
    ControllerIdeSession& session = m_controllers->ideSession();
    ControllerProjectGit& git = m_controllers->git();
    const ControllerProject& projects = m_controllers->project();
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    CloudSyncChipState state;
    // Edits count from two sources: those still in the editor session and those the git controller
    // has been told about or found.
    state.hasUnsavedChanges = session.hasVisibleUnsavedEdits() || git.hasLocalEdits();
    state.hasIncomingVersion = git.incoming() > 0;
    state.showsSavedChrome = git.showsSavedChrome();
    state.isBusy = git.isBusy();
    state.busyMessage = git.busyMessage();
    state.lastError = git.lastError();
    const std::optional<QString> uid = user ? std::optional<QString>(user->uid()) : std::nullopt;
    state.viewOnly = !projectCanInitiateCloudSync(uid, projects.openedAsSupport(), m_project);
    return state;
}

void CloudSyncToolbarWidget::click()
{
    if (!m_look.enabled)
        return;
    QPointer<CloudSyncToolbarWidget> self = this;
    // The values travel as parameters because a coroutine lambda's captures would not outlive the
    // lambda itself. The project is a copy, so a later setProject() does not change the one being
    // opened.
    GuardedScope::start([](QPointer<CloudSyncToolbarWidget> self, ProjectModel project) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto showing = showProjectCloudSyncDialog(self, self->m_controllers, project);
        co_await showing;
    }(self, m_project));
}

void CloudSyncToolbarWidget::refresh()
{
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    const bool signedIn = user && !user->uid().isEmpty();
    setVisible(signedIn);
    // Signed out, the chip keeps its last look and may have no button yet. The next refresh with a
    // user picks up from there.
    if (!signedIn)
        return;
    const CloudSyncChipLook look = CloudSyncChip::look(chipState());
    // True on the first pass too, so m_button and m_content exist before they are used below. A
    // change of label or icon alone, with the same enabled value, leaves the button in place.
    const bool enabledChanged = !m_hasButton || look.enabled != m_look.enabled;
    m_look = look;
    if (enabledChanged)
        rebuildButton();
    m_button->setToolTip(m_look.tooltip);
    m_content->setLook(m_look, m_compact);
    m_button->updateGeometry();
}

void CloudSyncToolbarWidget::rebuildButton()
{
    // Deleting null is harmless on the first build. Later, Qt takes the deleted button out of the
    // layout by itself, so the new one can simply be added.
    delete m_button;
    m_content = new CloudSyncChipContent;
    const double side = m_compact ? 10 : 12;
    std::function<void()> onTap;
    // A disabled look gets an empty callback. The callback is handed over at construction, which
    // is why a flip of enabled needs a new button; refresh() gives the new content its look right
    // afterwards.
    if (m_look.enabled)
        onTap = [this] { click(); };
    m_button = new OrvaneToolbarSegmentButton(m_content, std::move(onTap), m_look.tooltip, QMarginsF(side, 8, side, 8), this);
    m_layout->addWidget(m_button);
    m_hasButton = true;
}
