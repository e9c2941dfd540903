/*
 * Holds a hidden child widget over the screen and links the shortcuts, the palette and the
 * commands. A shortcut leads to open, which first has the built-in commands registered and then
 * builds a palette; the palette's signals lead back to close or to executeCommand. The palette
 * lives from open to close, so each opening starts with a new one. executeCommand closes first,
 * then awaits the command, and the dialog and message steps check a QPointer to the layer before
 * they use it.
 */
#include "widgets/project_editor_view/command_palette/ide_command_palette_layer.h"

#include "controller/project_controller/controller_project.h"
#include "infra/error/error_text.h"
#include "kernels/js/js_text.h"
#include "services/ide/orvane_extension_host.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/ide_settings/ide_settings_dialog.h"
#include "widgets/project_editor_view/cloud_sync/project_cloud_sync_dialog_widget.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/command_palette/ide_workbench_command_bootstrap.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QEvent>
#include <QShortcut>

IdeCommandPaletteLayer::IdeCommandPaletteLayer(QWidget* screen, std::shared_ptr<EditorControllers> controllers,
                                               std::shared_ptr<IdeSettingsDialog::Neighbours> settings,
                                               LeaveProject onLeaveProject)
    : QWidget(screen)
    , m_controllers(std::move(controllers))
    , m_settings(std::move(settings))
    , m_onLeaveProject(std::move(onLeaveProject))
{
    setObjectName(QStringLiteral("ideCommandPaletteLayer"));
    setFocusPolicy(Qt::NoFocus);
    // An explicit hide keeps this child hidden when the screen itself is shown; otherwise it would
    // appear along with it.
    hide();
    screen->installEventFilter(this);
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // so the pair covers both chords.
    for (const QKeyCombination keys : {QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_P),
                                       QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P)}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), screen);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, &IdeCommandPaletteLayer::open);
    }
}

IdeCommandPaletteWidget* IdeCommandPaletteLayer::palette() const
{
    return m_palette.data();
}

void IdeCommandPaletteLayer::open()
{
    // Comes before the palette is built, because the palette's constructor reads the registry.
    IdeWorkbenchCommandBootstrap::ensureRegistered(m_controllers);
    m_isOpen = true;
    // A repeated shortcut finds the palette still there and keeps it, with its query and
    // selection; the steps below then just place and raise it again.
    if (!m_palette) {
        m_palette = new IdeCommandPaletteWidget(m_controllers->commandRegistry(), this);
        connect(m_palette, &IdeCommandPaletteWidget::closeRequested, this, [this] { close(); });
        connect(m_palette, &IdeCommandPaletteWidget::commandChosen, this,
                [this](const IdeCommandDefinition& command) { GuardedScope::start(executeCommand(command)); });
    }
    place();
    raise();
    show();
    m_palette->show();
}

void IdeCommandPaletteLayer::close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    hide();
    // The palette's own signals lead here, so it may still be on the call stack; deleteLater lets
    // its handler return first. Clearing the pointer makes the next open build a new palette.
    if (m_palette)
        m_palette->deleteLater();
    m_palette = nullptr;
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

// Takes the command by value: the signal hands over a reference into the palette's results, which
// go away with the palette that close gives up.
QCoro::Task<void> IdeCommandPaletteLayer::executeCommand(IdeCommandDefinition command)
{
    close();
    QPointer<IdeCommandPaletteLayer> self = this;
    const IdeCommandInvocation invocation{};
    try {
        // Commands tied to the screen are registered with an empty action, so they must be
        // recognised by id here, before command.run is looked at.
        if (IdeWorkbenchCommandBootstrap::isContextualCommand(command.id)) {
            auto running = IdeWorkbenchCommandBootstrap::runContextualCommand(
                command.id, m_onLeaveProject, [self]() -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    auto opening = self->openCloudSync();
                    co_await opening;
                },
                [self]() -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    auto opening = self->openSettings();
                    co_await opening;
                });
            co_await running;
            co_return;
        }
        if (!command.run)
            co_return;
        auto running = command.run(invocation);
        co_await running;
    } catch (...) {
        // A failing command is the user's to hear of, not a crash.
        const QString error = ErrorText::of(std::current_exception());
        if (self)
            self->showMessage(command.title + QStringLiteral(" failed: ") + error);
        co_return;
    }
    const std::optional<QString> message = m_controllers->extensionHost().consumeLastUserMessage();
    if (message && self)
        self->showMessage(*message);
}

QCoro::Task<void> IdeCommandPaletteLayer::openCloudSync()
{
    const std::optional<ProjectModel> project = m_controllers->project().selectedProject();
    if (!project)
        co_return;
    auto showing = showProjectCloudSyncDialog(this, m_controllers, *project);
    co_await showing;
}

QCoro::Task<void> IdeCommandPaletteLayer::openSettings()
{
    auto showing = showIdeSettingsDialog(this, m_settings, m_controllers->project().selectedProject());
    co_await showing;
}

QString IdeCommandPaletteLayer::snackBarText(const QString& message)
{
    const QStringList lines = message.split(u'\n');
    if (lines.size() <= messageLineLimit)
        return message;
    // With a limit of 3, "a\nb\nc\nd" becomes "a\nb\nc…". Trimming first puts the ellipsis right
    // after text when the last kept lines are blank: "a\nb\n\nd" gives "a\nb…".
    return jsTrimEnd(lines.mid(0, messageLineLimit).join(u'\n')) + QChar(0x2026);
}

void IdeCommandPaletteLayer::showMessage(const QString& message)
{
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(this);
    if (!messenger)
        return;
    OrvaneSnackBar snackBar;
    snackBar.content = snackBarText(message);
    messenger->showSnackBar(snackBar);
}

void IdeCommandPaletteLayer::place()
{
    if (QWidget* screen = parentWidget()) {
        setGeometry(screen->rect());
        if (m_palette)
            m_palette->setGeometry(rect());
    }
}

bool IdeCommandPaletteLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The screen already has its new size when the resize event arrives. The event is passed on,
    // so the screen still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}
