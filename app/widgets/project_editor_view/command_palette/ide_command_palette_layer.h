#pragma once
// The command palette over a whole screen: Command+Shift+P or Control+Shift+P
// (repeats included) opens it; while it is open the palette covers the
// screen. Running a command closes the palette first, so a long action never
// keeps it open. The three commands that act on the screen run through the
// workbench bootstrap with the layer's leave, cloud-save and settings
// actions; the others run their own action, after which a message an
// extension left is shown in a snack bar. A command that fails is reported in
// a snack bar too; it never escapes the palette.

#include "services/ide/ide_command_registry.h"

#include <QCoro/QCoroTask>

#include "widgets/ide_settings/ide_settings_dialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EditorControllers;
class IdeCommandPaletteWidget;

class IdeCommandPaletteLayer : public QWidget {
    Q_OBJECT
public:
    using LeaveProject = std::function<QCoro::Task<void>()>;
    // The longest snack-bar message, in lines.
    static constexpr int messageLineLimit = 3;

    // Covers `screen` and follows its size.
    // `controllers`: the open project whose save dialog and settings it opens;
    // `settings`: the settings dialog's neighbours.
    IdeCommandPaletteLayer(QWidget* screen, std::shared_ptr<EditorControllers> controllers,
                           std::shared_ptr<IdeSettingsDialog::Neighbours> settings, LeaveProject onLeaveProject);

    bool isOpen() const { return m_isOpen; }
    // Null while closed.
    IdeCommandPaletteWidget* palette() const;

    void open();
    void close();
    QCoro::Task<void> executeCommand(IdeCommandDefinition command);

    // `message` cut to its first lines, ending with "…" when cut.
    static QString snackBarText(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showMessage(const QString& message);
    QCoro::Task<void> openCloudSync();
    QCoro::Task<void> openSettings();

    std::shared_ptr<EditorControllers> m_controllers;
    std::shared_ptr<IdeSettingsDialog::Neighbours> m_settings;
    LeaveProject m_onLeaveProject;
    bool m_isOpen = false;
    QPointer<IdeCommandPaletteWidget> m_palette;
};
