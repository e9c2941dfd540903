/*
 * Resolves the export root, opens the dialog and waits for the value its route is popped with.
 * Inside the dialog the choice is held by m_destination and m_chosenFolder alone: parentFolder()
 * derives the parent folder from them, targetPath() the folder to be written, and sync() brings
 * the chips, the path text and the Export button in line. Code that changes the choice must
 * therefore end with sync(). Export pops a typed result, Cancel an empty value.
 */
#include "widgets/popup/export_project_dialog.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/project/project_export_helper.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/dialog/typed_dialog_answer.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/option_chip/orvane_option_chip_row.h"
#include "widgets/common/themed_label.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString routeName = QStringLiteral("orvane.modal.export_project");
constexpr double dialogWidth = 500;

constexpr LabelLook exportCaptionLook{.wordWrap = true};

// The chip gets no parent here; the constructor hands all three to the chip row.
OrvaneOptionChip* optionChip(const QString& label, const QString& icon, const QString& name)
{
    auto* option = new OrvaneOptionChip(label);
    option->setObjectName(name);
    option->setIcon(icon);
    option->setPadding(QMarginsF(10, 8, 10, 8));
    return option;
}

// The Documents folder that holds the export root.
QString documentsFolderOf(const QString& exportRoot)
{
    // A root of /home/me/Documents/Exports gives /home/me/Documents. The root must carry no
    // trailing slash, since QFileInfo would then return the root itself.
    return ProjectExportHelper::normalizeDirectoryPath(QFileInfo(exportRoot).absolutePath());
}

} // namespace

// Builds the widgets first, then settles the starting destination, then calls sync(), which uses
// the chips, the path label and the Export button and so needs them all made.
ExportProjectDialog::ExportProjectDialog(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("ExportProjectDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(kitLabel(QStringLiteral("A copy of the project's files goes into a new folder; the project itself "
                                              "stays where it is."), 13, 400, ThemeHelper::textSecondary, this,
                               exportCaptionLook));
    column->addWidget(kitLabel(QStringLiteral("Destination"), 13, 600, ThemeHelper::text, this, exportCaptionLook));

    m_exportRootChip = optionChip(QStringLiteral("Export folder"), QStringLiteral("folder_special"), QStringLiteral("exportRoot"));
    m_documentsChip = optionChip(QStringLiteral("Documents"), QStringLiteral("description"), QStringLiteral("documents"));
    m_chooseChip = optionChip(QString::fromUtf8("Choose folder\u2026"), QStringLiteral("folder_open"), QStringLiteral("chooseFolder"));
    m_exportRootChip->setOnTap([this] { select(Destination::exportRoot); });
    m_documentsChip->setOnTap([this] { select(Destination::documents); });
    // chooseFolder() is a coroutine; it is handed over to run by itself, so the tap handler does
    // not wait for the picker.
    m_chooseChip->setOnTap([this] { GuardedScope::start(chooseFolder()); });
    column->addWidget(new OrvaneOptionChipRow({m_exportRootChip, m_documentsChip, m_chooseChip}, 8, true, true, this));

    column->addWidget(kitLabel(QStringLiteral("Exports to"), 12, 500, ThemeHelper::textMuted, this, exportCaptionLook));
    m_target = kitLabel(QString(), 12, 400, ThemeHelper::text, this, exportCaptionLook);
    m_target->setObjectName(QStringLiteral("exportTarget"));
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_target);
    m_error = kitLabel(m_inputs.rootError, 12, 500, ThemeHelper::danger, this, exportCaptionLook);
    m_error->setObjectName(QStringLiteral("exportError"));
    // Needs both a missing root and a text, so an empty reason leaves no blank line in the column.
    m_error->setVisible(!m_inputs.exportRoot && !m_inputs.rootError.isEmpty());
    column->addWidget(m_error);

    m_cancel = dialogPushButton(QStringLiteral("Cancel"), QStringLiteral("cancel"), ThemeHelper::orvaneDialogCancelButtonStyle(), this);
    m_export = dialogPushButton(QStringLiteral("Export"), QStringLiteral("export"), ThemeHelper::orvaneFilledButtonStyle(), this);
    // The route is looked up at the click because open() creates this widget before it sits in any
    // route. Without a route the click does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (OrvaneModalRoute* current = route())
            current->pop(QVariant());
    });
    // The answer is the parent folder, not the project folder shown as the target; the export adds
    // the project's folder name itself.
    connect(m_export, &QPushButton::clicked, this, [this] {
        const std::optional<QString> parent = parentFolder();
        OrvaneModalRoute* current = route();
        if (parent && current)
            current->pop(QVariant::fromValue(ExportProjectDialogResult{*parent}));
    });

    // Documents is derived from the export root, so without a root both chips are disabled. The
    // destination moves to the chosen folder, which has no value yet, and Export stays disabled
    // until the user picks one.
    if (!m_inputs.exportRoot) {
        m_exportRootChip->setEnabled(false);
        m_documentsChip->setEnabled(false);
        m_destination = Destination::chosenFolder;
    }
    sync();
}

// Can be none in every case: the first two without an export root, the third before a folder was
// picked.
std::optional<QString> ExportProjectDialog::parentFolder() const
{
    switch (m_destination) {
    case Destination::exportRoot:
        return m_inputs.exportRoot;
    case Destination::documents:
        if (m_inputs.exportRoot)
            return documentsFolderOf(*m_inputs.exportRoot);
        return std::nullopt;
    case Destination::chosenFolder:
        return m_chosenFolder;
    }
    // Reached only by a value outside the enum.
    return std::nullopt;
}

// The empty string doubles as the sign for "no folder yet" that sync() tests.
QString ExportProjectDialog::targetPath() const
{
    const std::optional<QString> parent = parentFolder();
    return parent ? ProjectExportHelper::projectPathInParent(*parent, m_inputs.projectName) : QString();
}

// Places that need the export root are refused without one, even when called from code and not
// from a chip. The chosen folder is accepted before a folder exists; Export is then disabled.
void ExportProjectDialog::select(Destination destination)
{
    if (destination != Destination::chosenFolder && !m_inputs.exportRoot)
        return;
    m_destination = destination;
    sync();
}

// Waits for the system picker and changes the choice only after a usable answer.
QCoro::Task<void> ExportProjectDialog::chooseFolder()
{
    // A second tap while the picker is open ends here, so two pickers never run at once for this
    // dialog.
    if (m_choosing)
        co_return;
    m_choosing = true;
    // The dialog can be destroyed while the picker is open; no member may be touched after the
    // wait until this pointer was tested.
    const QPointer<ExportProjectDialog> self(this);
    auto picking = NativeFilePickerHelper::pickExportFolder(QStringLiteral("Choose where to export the project"));
    const std::optional<QString> folder = co_await picking;
    if (!self)
        co_return;
    // Cleared before the answer is judged, so the user can open the picker again after cancelling.
    m_choosing = false;
    // A cancelled or blank answer leaves before either field changes, so an earlier folder and
    // destination stay in force.
    if (!folder || folder->trimmed().isEmpty())
        co_return;
    m_chosenFolder = ProjectExportHelper::normalizeDirectoryPath(folder->trimmed());
    m_destination = Destination::chosenFolder;
    sync();
}

// The cast only satisfies the lookup's parameter type, as this method is const.
OrvaneModalRoute* ExportProjectDialog::route() const
{
    return OrvaneModalRoute::of(const_cast<ExportProjectDialog*>(this));
}

OrvaneOptionChip* ExportProjectDialog::chip(Destination destination) const
{
    switch (destination) {
    case Destination::exportRoot:
        return m_exportRootChip;
    case Destination::documents:
        return m_documentsChip;
    case Destination::chosenFolder:
        return m_chooseChip;
    }
    return nullptr;
}

// Derives the whole display from the two choice fields, so calling it again without a change gives
// the same picture.
void ExportProjectDialog::sync()
{
    m_exportRootChip->setSelected(m_destination == Destination::exportRoot);
    m_documentsChip->setSelected(m_destination == Destination::documents);
    // Without an export root the destination is chosenFolder from the start; the second test keeps
    // the chip unlit until there is a folder.
    m_chooseChip->setSelected(m_destination == Destination::chosenFolder && m_chosenFolder.has_value());
    const QString target = targetPath();
    m_target->setText(target.isEmpty() ? QStringLiteral("Choose a folder to export into.") : target);
    // Matches the click handler, which pops only when there is a parent folder.
    m_export->setEnabled(!target.isEmpty());
}

// The builder captures `inputs` by value, so it does not rely on the caller's object.
OrvaneModalRoute* ExportProjectDialog::open(QWidget* context, const Inputs& inputs)
{
    AppDialogOptions options;
    options.routeName = routeName;
    options.kindKey = routeName; // one export dialog at a time
    return openAppDialog(
        context,
        [inputs](OrvaneModalRoute&) -> QWidget* {
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Export project");
            config.subtitle = inputs.projectName;
            config.icon = QStringLiteral("drive_folder_upload");
            config.width = dialogWidth;
            // Made before the shell because the shell takes the body together with the body's own
            // two buttons.
            auto* body = new ExportProjectDialog(inputs);
            return new OrvaneDialogShell(config, body, {body->cancelButton(), body->exportButton()});
        },
        options);
}

QCoro::Task<std::optional<ExportProjectDialogResult>> showExportProjectDialog(QWidget* context, QString projectName)
{
    // Resolving the root can outlast the screen, so the pointer is tested before a dialog is
    // opened over it.
    const QPointer<QWidget> screen(context);
    ExportProjectDialog::Inputs inputs;
    inputs.projectName = std::move(projectName);
    // A failure here does not end the flow: the dialog still opens, shows the error text and
    // leaves picking a folder as the way to export.
    try {
        auto resolving = ProjectExportHelper::documentsExportRoot();
        inputs.exportRoot = co_await resolving;
    } catch (const std::exception& error) {
        inputs.rootError = ErrorText::of(error);
    }
    if (!screen)
        co_return std::nullopt;
    auto answering = awaitTypedDialogAnswer<ExportProjectDialogResult>(ExportProjectDialog::open(screen, inputs));
    co_return co_await answering;
}
