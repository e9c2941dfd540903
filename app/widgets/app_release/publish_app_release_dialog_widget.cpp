/*
 * Builds the dialog body that publishes an app release: version, title, notes, a project folder,
 * and for each platform a row to generate, choose or download an installer. User actions run as
 * coroutines that change the member state and then call refresh(), which recomputes what the
 * widgets show from that state. Each row holds an optional library entry and an optional local
 * path, and publishing needs at least one of them on either row. The dialog can be destroyed while
 * a coroutine waits, so code after an await checks a QPointer to it before touching members. File
 * pickers, the library dialog and notices go through a choosers object passed in by the caller,
 * which may be null.
 */
#include "widgets/app_release/publish_app_release_dialog_widget.h"

#include "controller/app_release_controller/controller_app_release.h"
#include "infra/crash/guarded_scope.h"
#include "infra/pickers/native_file_picker_helper.h"
#include "infra/pickers/native_folder_picker_helper.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/app_release/publish_app_release_library_dialog_widget.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/orvane_pill_progress_bar.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/sales_view/sales_ui.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The library dialog takes a flag instead of this enum, so the platform is reduced to "is it
// desktop"; windows becomes false. Both dialogs thus use the same word for a platform.
QString platformWord(PublishAppReleaseDialogWidget::Platform platform)
{
    return PublishAppReleaseLibraryDialogWidget::platformWord(platform == PublishAppReleaseDialogWidget::desktop);
}

// A bold label, a hint line under it and the control under that.
QWidget* formFieldBlock(const QString& label, const QString& hint, QWidget* control, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(kitLabel(label, TypeScale::body, QFont::DemiBold, ThemeHelper::text, block, SalesUi::labelLook));
    QLabel* hintLine = kitLabel(hint, TypeScale::small, QFont::Normal, ThemeHelper::textMuted, block,
                                SalesUi::labelLook);
    hintLine->setWordWrap(true);
    column->addWidget(hintLine);
    column->addSpacing(4);
    // The control may arrive without a parent, as the ones from field() do, or with another one.
    // Reparenting hands its ownership to the block, which then deletes it.
    control->setParent(block);
    column->addWidget(control);
    return block;
}

// Builds a field with no parent; the caller has to place it in a parented widget, or it is never
// deleted. The callback receives each change the field reports.
OrvaneTextField* field(const QString& placeholder, int lines, std::function<void(const QString&)> onChanged)
{
    OrvaneTextField::Options options;
    ThemeHelper::DialogFieldTexts texts;
    texts.hintText = placeholder;
    options.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
    // A multi-line field gets a fixed height, since minimum and maximum are equal: 8 for the notes
    // means exactly 8 lines. Enter must not submit there, because it is needed for line breaks.
    if (lines > 1) {
        options.maxLines = lines;
        options.minLines = lines;
        options.submitOnEnter = false;
    }
    options.onChanged = std::move(onChanged);
    return new OrvaneTextField(options);
}

// A wrapped line for error or info text, selectable with the mouse so that a message can be
// copied. It starts hidden and empty; refresh() decides when it shows.
QLabel* messageLine(PaletteColor color, QWidget* parent)
{
    QLabel* line = kitLabel(QString(), TypeScale::small, QFont::Medium, color, parent, SalesUi::labelLook);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

// The choosers used by the running application, which forward to the native pickers, the library
// dialog and the snack bar. It keeps a reference to the controller, so the controller must outlive
// every shared copy of this object, including one held by a suspended coroutine.
class ApplicationChoosers final : public PublishAppReleaseChoosers {
public:
    explicit ApplicationChoosers(ControllerAppRelease& controller) : m_controller(controller) {}
    QCoro::Task<std::optional<QString>> saveInstaller(QString proposedName) override
    {
        return NativeFilePickerHelper::saveDesktopInstaller(std::move(proposedName));
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString prompt) override
    {
        return NativeFolderPickerHelper::pickFolder(std::move(prompt));
    }
    QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> chooseFromLibrary(
        QWidget* context, bool desktop, std::optional<QString> entryInUse) override
    {
        // The library dialog gets its own choosers object over the same controller, so its
        // lifetime does not depend on this one.
        return showPublishAppReleaseLibraryDialog(context, m_controller, desktop, std::move(entryInUse),
                                                  applicationReleaseChoosers(m_controller));
    }
    void notify(QWidget* context, const QString& message) override { SalesUi::showSnack(context, message); }

private:
    ControllerAppRelease& m_controller;
};

} // namespace

std::shared_ptr<PublishAppReleaseChoosers> applicationReleaseChoosers(ControllerAppRelease& controller)
{
    return std::make_shared<ApplicationChoosers>(controller);
}

// Creates the widgets first and fills in the folder last. The environment and choosers parameters
// are moved from in the initializer list, so the body has to use the members instead.
PublishAppReleaseDialogWidget::PublishAppReleaseDialogWidget(ControllerAppRelease& controller,
                                                             AppReleaseBuildHelper::Environment environment,
                                                             std::shared_ptr<PublishAppReleaseChoosers> choosers,
                                                             QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_environment(std::move(environment)),
      m_choosers(std::move(choosers))
{
    setObjectName(QStringLiteral("publishAppReleaseDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Version, title and notes all decide whether publishing is allowed, so a change to any of
    // them recomputes the whole state, including the Publish button.
    const auto follow = [this](const QString&) { refresh(); };
    m_version = field(QStringLiteral("1.2.0"), 1, follow);
    m_title = field(QStringLiteral("Orvane Rezidez 1.2"), 1, follow);
    m_notes = field(QStringLiteral("- Feature one\n- Bug fix two"), 8, follow);
    // The placeholder is the default repo path for this environment. The folder has its own
    // callback because a new folder can also bring a new version.
    m_folder = field(AppReleaseBuildHelper::resolveDefaultRepoPath(m_environment), 1,
                     [this](const QString&) { folderEdited(); });
    column->addWidget(formFieldBlock(QStringLiteral("Version"),
                                     QStringLiteral("Read from CMakeLists.txt when possible; minimum required version."),
                                     m_version, this));
    column->addWidget(formFieldBlock(QStringLiteral("Changelog title"),
                                     QStringLiteral("Shown in the first-run popup for this version."), m_title, this));
    column->addWidget(formFieldBlock(QStringLiteral("What's new"), QStringLiteral("Markdown supported."), m_notes, this));
    column->addWidget(hairlineDivider(this));

    auto* folderRow = new QWidget(this);
    auto* folderLine = new QHBoxLayout(folderRow);
    folderLine->setContentsMargins(0, 0, 0, 0);
    folderLine->setSpacing(8);
    // The field and the Browse button share one row widget, and that row is what formFieldBlock()
    // receives as its control.
    m_folder->setParent(folderRow);
    folderLine->addWidget(m_folder, 1);
    m_browse = SalesUi::outlinedButton(QStringLiteral("Browse"), QStringLiteral("folder_open"), folderRow);
    connect(m_browse, &QPushButton::clicked, this, [this] { GuardedScope::start(browse()); });
    folderLine->addWidget(m_browse);
    column->addWidget(formFieldBlock(QStringLiteral("Project folder"),
                                     QStringLiteral("Local Orvane Rezidez repo. Windows Generate builds an isolated "
                                                    "copy so the running app is not overwritten."),
                                     folderRow, this));
    column->addWidget(buildRow(desktop, QStringLiteral("Linux (.tar.gz)")));
    column->addWidget(buildRow(windows, QStringLiteral("Windows (setup .exe)")));

    // The bar and its detail text sit in one box, so refresh() can show or hide both together.
    m_progressBox = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(m_progressBox);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(6);
    m_progressBar = new OrvanePillProgressBar(6, m_progressBox);
    m_progressBar->setIndeterminate(true);
    m_progressBar->setFillColor(ThemeHelper::primary.toQColor());
    progressColumn->addWidget(m_progressBar);
    m_progressLabel = kitLabel(QString(), TypeScale::small, QFont::Normal, ThemeHelper::textSecondary, m_progressBox,
                               SalesUi::labelLook);
    progressColumn->addWidget(m_progressLabel);
    column->addWidget(m_progressBox);
    m_errorLabel = messageLine(ThemeHelper::danger, this);
    m_errorLabel->setObjectName(QStringLiteral("publishReleaseError"));
    column->addWidget(m_errorLabel);
    m_infoLabel = messageLine(OrvanePalette::done, this);
    m_infoLabel->setObjectName(QStringLiteral("publishReleaseInfo"));
    column->addWidget(m_infoLabel);

    // The button is deliberately absent from the column layout: actions() hands it to the dialog
    // shell, which receives it apart from the body.
    m_publish = SalesUi::filledButton(QStringLiteral("Publish release"), this);
    connect(m_publish, &QPushButton::clicked, this, [this] { GuardedScope::start(publish()); });

    // Opening: the remembered folder, and its version.
    m_folder->setText(AppReleaseBuildHelper::loadSavedRepoPath(m_environment));
    readVersionFromFolder();
    // refresh() dereferences the fields, both rows, the progress widgets, the message labels and
    // the Publish button, so it can run only once all of them exist.
    refresh();
}

// Creates the widgets of one platform's row and stores the pointers in m_rows, where refresh()
// finds them. It must have run for both platforms before the first refresh. The click handlers
// capture the platform by value and look the row up again when they run.
QWidget* PublishAppReleaseDialogWidget::buildRow(Platform platform, const QString& rowTitle)
{
    Row& row = m_rows[platform];
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(rowTitle, TypeScale::body, QFont::DemiBold, ThemeHelper::text, box, SalesUi::labelLook));
    row.hint = kitLabel(QString(), TypeScale::small, QFont::Normal, ThemeHelper::textMuted, box, SalesUi::labelLook);
    row.hint->setWordWrap(true);
    texts->addWidget(row.hint);
    row.selection = kitLabel(QString(), TypeScale::small, QFont::Medium, ThemeHelper::textSecondary, box,
                             SalesUi::labelLook);
    row.selection->setWordWrap(true);
    // Caps the selection text at two lines plus 2 pixels, so a long file name cannot stretch the
    // row. With a line spacing of 16 the limit is 34 pixels.
    row.selection->setMaximumHeight(row.selection->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(row.selection);
    line->addLayout(texts, 1);

    row.download = new QPushButton(box);
    row.download->setFlat(true);
    row.download->setCursor(Qt::PointingHandCursor);
    row.download->setToolTip(QStringLiteral("Download from the cloud library"));
    row.download->setAccessibleName(QStringLiteral("Download from the cloud library"));
    connect(row.download, &QPushButton::clicked, this, [this, platform] { GuardedScope::start(save(platform)); });
    line->addWidget(row.download, 0, Qt::AlignVCenter);
    row.generate = SalesUi::filledButton(QStringLiteral("Generate"), box);
    connect(row.generate, &QPushButton::clicked, this, [this, platform] { GuardedScope::start(generate(platform)); });
    line->addWidget(row.generate, 0, Qt::AlignVCenter);
    row.choose = SalesUi::outlinedButton(QStringLiteral("Choose from library"), QString(), box);
    connect(row.choose, &QPushButton::clicked, this, [this, platform] { GuardedScope::start(choose(platform)); });
    line->addWidget(row.choose, 0, Qt::AlignVCenter);
    return box;
}

QList<QWidget*> PublishAppReleaseDialogWidget::actions() const
{
    return {m_publish};
}

// Either source counts: an entry from the library or a file on this machine. A generated build can
// set both.
bool PublishAppReleaseDialogWidget::hasInstaller(Platform platform) const
{
    return m_rows[platform].entry.has_value() || m_rows[platform].path.has_value();
}

// Text made of spaces alone counts as empty, and one installer is enough. With version "1.2.0", a
// title, notes and just a Linux installer the result is true; with notes of "  " it is false.
bool PublishAppReleaseDialogWidget::canPublish() const
{
    return !busy() && !m_version->text().trimmed().isEmpty() && !m_title->text().trimmed().isEmpty()
        && !m_notes->text().trimmed().isEmpty() && (hasInstaller(desktop) || hasInstaller(windows));
}

// The library entry wins when a row has both an entry and a path. With only the path
// "/out/app.tar.gz" the text is "app.tar.gz (not in library)"; with neither it is empty and
// refresh() hides the label.
QString PublishAppReleaseDialogWidget::selectionText(Platform platform) const
{
    const Row& row = m_rows[platform];
    if (row.entry)
        return AppReleaseLibraryHelper::selectionLabel(*row.entry);
    if (row.path)
        return QFileInfo(*row.path).fileName() + QStringLiteral(" (not in library)");
    return {};
}

// The Windows hint is fixed, while the Linux one depends on the environment. No hint gives an
// empty string, which makes refresh() hide the line.
QString PublishAppReleaseDialogWidget::hintText(Platform platform) const
{
    if (platform == windows)
        return QStringLiteral("Generate on Windows");
    return AppReleaseBuildHelper::linuxInstallerGenerateHint(m_environment).value_or(QString());
}

// Overwrites the version field, including a version typed by hand, when the folder's project
// yields one. Otherwise the field keeps its text, so a half-typed path does not clear it.
void PublishAppReleaseDialogWidget::readVersionFromFolder()
{
    if (const std::optional<QString> version = AppReleaseBuildHelper::readVersionFromProject(m_folder->text().trimmed()))
        m_version->setText(*version);
}

void PublishAppReleaseDialogWidget::folderEdited()
{
    readVersionFromFolder();
    refresh();
}

// Shows the notice on the context set from outside, or on the dialog itself when there is none or
// it has been destroyed. Without choosers the message is dropped.
void PublishAppReleaseDialogWidget::notify(const QString& message)
{
    QWidget* context = m_noticeContext ? m_noticeContext.data() : this;
    if (m_choosers)
        m_choosers->notify(context, message);
}

// Derives the visible state from the members in one pass. It can be called any number of times,
// and code that changes a flag, a selection, the progress or a message must call it afterwards for
// the change to appear.
void PublishAppReleaseDialogWidget::refresh()
{
    const bool isBusy = busy();
    for (OrvaneTextField* each : {m_version, m_title, m_notes, m_folder})
        each->setReadOnly(isBusy);
    m_browse->setEnabled(!isBusy);
    for (Platform platform : {desktop, windows}) {
        Row& row = m_rows[platform];
        const QString hint = hintText(platform);
        row.hint->setText(hint);
        row.hint->setVisible(!hint.isEmpty());
        const QString selection = selectionText(platform);
        row.selection->setText(selection);
        row.selection->setVisible(!selection.isEmpty());
        row.download->setVisible(hasInstaller(platform));
        // A running download blocks its own row's button through this separate check, so the other
        // row's download button is unaffected by it.
        row.download->setEnabled(!isBusy && !row.downloading);
        row.download->setIcon(MaterialIcons::icon(row.downloading ? QStringLiteral("hourglass_top")
                                                                  : QStringLiteral("download"),
                                                  18, ThemeHelper::textSecondary.toQColor()));
        row.generate->setText(row.generating ? QStringLiteral("Generating…") : QStringLiteral("Generate"));
        // Windows installers are built on Windows only.
        row.generate->setEnabled(!isBusy && platform == desktop);
        row.choose->setEnabled(!isBusy);
    }
    m_progressBox->setVisible(isBusy);
    m_progressBar->setProgress(m_progress);
    m_progressLabel->setText(m_detail);
    m_progressLabel->setVisible(!m_detail.isEmpty());
    // Messages stay hidden while the dialog is busy, and an error takes precedence over an info
    // text, so the two labels never show together.
    m_errorLabel->setVisible(!isBusy && m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_infoLabel->setVisible(!isBusy && !m_error && m_info.has_value());
    m_infoLabel->setText(m_info.value_or(QString()));
    m_publish->setText(m_publishing ? QStringLiteral("Publishing…") : QStringLiteral("Publish release"));
    m_publish->setEnabled(canPublish());
}

// Validates the folder, builds through the controller and stores the result in the platform's row.
// A failure leaves the row's earlier entry and path untouched, so an installer selected before can
// still be published.
QCoro::Task<void> PublishAppReleaseDialogWidget::generate(Platform platform)
{
    if (busy())
        co_return;
    const QString folder = m_folder->text().trimmed();
    // An invalid folder ends here, before it is remembered and before any state says that a build
    // is running.
    if (const std::optional<QString> problem = AppReleaseBuildHelper::validateRepoPath(folder)) {
        m_error = problem;
        m_info.reset();
        refresh();
        co_return;
    }
    // The callback is optional, and calling an empty std::function would throw. A typed folder is
    // remembered here, not on each edit.
    if (m_environment.saveRepoPath)
        m_environment.saveRepoPath(folder);
    m_error.reset();
    m_info.reset();
    m_rows[platform].generating = true;
    m_progress = 0.0;
    m_detail = platform == desktop ? QStringLiteral("Starting Linux build…")
                                   : QStringLiteral("Starting isolated Windows build…");
    refresh();
    // The build can outlast the dialog. This pointer becomes null when the dialog is destroyed,
    // and then no member may be touched after the await.
    QPointer<PublishAppReleaseDialogWidget> self(this);
    const ReleaseProgressCallback onProgress = progressReporter();
    const QString version = m_version->text().trimmed();
    ControllerAppRelease* controller = m_controller;
    auto generating = platform == desktop ? controller->generateDesktopInstaller(onProgress, folder, version)
                                          : controller->generateWindowsInstaller(onProgress, folder, version);
    const ControllerAppRelease::Generation result = co_await generating;
    if (!self)
        co_return;
    m_progress = 0.0;
    m_detail.clear();
    if (result.error) {
        m_rows[desktop].generating = false;
        m_rows[windows].generating = false;
        m_error = result.error;
        m_info.reset();
        refresh();
        co_return;
    }
    // The row is looked up after the self check, so no reference into the dialog is carried across
    // the await.
    Row& row = m_rows[platform];
    row.generating = false;
    // Both values are replaced together, so the row never mixes the path of one build with the
    // entry of another. If the result has a path but no entry, the row reads "(not in library)".
    row.path = result.installerPath;
    row.entry = result.artifact;
    // A warning means the build did produce a result: the row is already updated, and the text
    // uses the error line in place of the success message.
    if (result.warning) {
        m_error = result.warning;
        m_info.reset();
    } else {
        m_info = platformWord(platform)
            + QStringLiteral(" installer is in the cloud library. Download it, generate another build, or publish an "
                             "update later.");
        m_error.reset();
    }
    readVersionFromFolder();
    refresh();
}

QCoro::Task<void> PublishAppReleaseDialogWidget::choose(Platform platform)
{
    if (busy() || !m_choosers)
        co_return;
    QPointer<PublishAppReleaseDialogWidget> self(this);
    // The uid of the entry already selected goes to the library dialog. A row that has just a
    // local path passes nothing.
    const std::optional<QString> inUse =
        m_rows[platform].entry ? std::optional<QString>(m_rows[platform].entry->uid) : std::nullopt;
    std::shared_ptr<PublishAppReleaseChoosers> choosers = m_choosers;
    auto choosing = choosers->chooseFromLibrary(this, platform == desktop, inUse);
    const std::optional<AppReleaseLibraryArtifactModel> chosen = co_await choosing;
    // Closing the library without a choice keeps the current selection.
    if (!self || !chosen)
        co_return;
    useLibraryEntry(platform, *chosen);
}

void PublishAppReleaseDialogWidget::useLibraryEntry(Platform platform, AppReleaseLibraryArtifactModel entry)
{
    m_rows[platform].entry = std::move(entry);
    // The old local path is dropped, because publish() passes both values and a leftover path
    // would belong to a different installer than the chosen entry.
    m_rows[platform].path.reset();
    refresh();
}

// Asks for a destination and then has the controller export the installer there. The export may
// finish after the dialog is gone, and its outcome is still reported if the notice context exists.
QCoro::Task<void> PublishAppReleaseDialogWidget::save(Platform platform)
{
    Row& row = m_rows[platform];
    if (busy() || row.downloading || !hasInstaller(platform) || !m_choosers)
        co_return;
    row.downloading = true;
    refresh();
    QPointer<PublishAppReleaseDialogWidget> self(this);
    // Entry and path are copied before the first await, so the export uses the installer that was
    // selected at the click even if the row changes while the file picker is open.
    const std::optional<AppReleaseLibraryArtifactModel> entry = row.entry;
    const QString localPath = row.path.value_or(QString());
    QString proposed = entry ? entry->fileName.trimmed() : QString();
    // An entry with a blank file name falls back to the local file: a name of "  " and the path
    // "/out/setup.exe" propose "setup.exe".
    if (proposed.isEmpty())
        proposed = QFileInfo(localPath).fileName();
    std::shared_ptr<PublishAppReleaseChoosers> choosers = m_choosers;
    auto picking = choosers->saveInstaller(proposed);
    const std::optional<QString> destination = co_await picking;
    if (!self)
        co_return;
    // No destination means the picker was cancelled. The downloading state has to be cleared, or
    // the button would keep its hourglass and stay disabled.
    if (!destination) {
        m_rows[desktop].downloading = false;
        m_rows[windows].downloading = false;
        refresh();
        co_return;
    }
    // Taken before the second await, while the dialog is known to exist. If it falls back to the
    // dialog itself, it turns null along with it and the notice is skipped.
    QPointer<QWidget> noticeContext = m_noticeContext ? m_noticeContext.data() : this;
    auto exporting = m_controller->exportInstaller(entry, *destination, localPath);
    const std::optional<QString> message = co_await exporting;
    // The controller returns a message when it has something to report; no message counts as
    // success and gives "Installer saved to " plus the destination.
    const QString notice = message.value_or(QStringLiteral("Installer saved to ") + *destination);
    // With the dialog gone, notify() cannot be used since it reads members, so the local copies of
    // the choosers and the context take its place.
    if (!self) {
        if (noticeContext)
            choosers->notify(noticeContext, notice);
        co_return;
    }
    m_rows[desktop].downloading = false;
    m_rows[windows].downloading = false;
    refresh();
    notify(notice);
}

// Picks a project folder and takes over its version. A cancelled picker changes nothing.
QCoro::Task<void> PublishAppReleaseDialogWidget::browse()
{
    if (busy() || !m_choosers)
        co_return;
    QPointer<PublishAppReleaseDialogWidget> self(this);
    std::shared_ptr<PublishAppReleaseChoosers> choosers = m_choosers;
    auto picking = choosers->pickFolder(QStringLiteral("Select Orvane Rezidez project folder"));
    const std::optional<QString> folder = co_await picking;
    if (!self || !folder)
        co_return;
    m_folder->setText(*folder);
    readVersionFromFolder();
    // A picked folder is remembered at once, without waiting for a build, but a blank one never
    // replaces the saved path.
    if (m_environment.saveRepoPath && !folder->trimmed().isEmpty())
        m_environment.saveRepoPath(folder->trimmed());
    refresh();
}

QCoro::Task<void> PublishAppReleaseDialogWidget::publish()
{
    if (!canPublish())
        co_return;
    m_publishing = true;
    m_progress = 0.0;
    m_detail = QStringLiteral("Starting…");
    refresh();
    QPointer<PublishAppReleaseDialogWidget> self(this);
    const ReleaseProgressCallback onProgress = progressReporter();
    // Copies for the success path, where closing the dialog may destroy it before the notice is
    // shown.
    std::shared_ptr<PublishAppReleaseChoosers> choosers = m_choosers;
    QPointer<QWidget> noticeContext = m_noticeContext ? m_noticeContext.data() : this;
    auto publishing = m_controller->publishRelease(m_version->text(), m_title->text(), m_notes->text(),
                                                   m_rows[desktop].entry, m_rows[desktop].path, m_rows[windows].entry,
                                                   m_rows[windows].path, onProgress);
    const std::optional<QString> message = co_await publishing;
    if (!self)
        co_return;
    // No message means success. After m_onClose() the members may no longer exist, so the notice
    // relies on the local copies. It appears on the window behind the dialog, provided that window
    // was set as the context.
    if (!message) {
        if (m_onClose)
            m_onClose();
        if (choosers && noticeContext)
            choosers->notify(noticeContext, publishedNotice);
        co_return;
    }
    // After a failure the dialog stays open with its texts and installers, so the user can try
    // again without entering them anew.
    m_publishing = false;
    m_progress = 0.0;
    m_detail.clear();
    refresh();
    notify(*message);
}

// Wraps the dialog body in a shell, shows it as a modal route and finishes when that route's task
// does. The controller is held by plain pointer and must outlive the dialog.
QCoro::Task<void> showPublishAppReleaseDialog(QWidget* context, ControllerAppRelease& controller,
                                              AppReleaseBuildHelper::Environment environment,
                                              std::shared_ptr<PublishAppReleaseChoosers> choosers)
{
    // Notices go to the top-level window, which is still there once the dialog has closed. The
    // guarded pointer covers a window destroyed in the meantime, and a null context gives no
    // notice target.
    QPointer<QWidget> noticeContext(context ? context->window() : nullptr);
    ControllerAppRelease* target = &controller;
    DialogBuilder builder = [target, environment, choosers, noticeContext](OrvaneModalRoute& route) -> QWidget* {
        auto* body = new PublishAppReleaseDialogWidget(*target, environment, choosers);
        body->setNoticeContext(noticeContext);
        // The close callback can fire after a long publish, when the user may already have
        // dismissed the route. The guarded pointer turns that case into a no-op.
        QPointer<OrvaneModalRoute> open(&route);
        body->setOnClose([open] {
            if (open)
                open->pop();
        });
        OrvaneDialogShellConfig config;
        config.title = PublishAppReleaseDialogWidget::title;
        config.subtitle = PublishAppReleaseDialogWidget::subtitle;
        config.icon = QStringLiteral("cloud_upload");
        config.width = 560;
        config.scrollable = true;
        // Limits the dialog to 82 percent of the window height at the time it is built: 820 for a
        // window 1000 high. Without a window no limit is set here.
        if (noticeContext)
            config.maxHeight = noticeContext->height() * 0.82;
        return new OrvaneDialogShell(config, body, body->actions());
    };
    AppDialogOptions options;
    options.kindKey = QStringLiteral("publishAppRelease");
    auto showing = showOrvaneDialog(context, std::move(builder), options);
    co_await showing;
}

// Convenience overload for the running application: it derives the environment from the storage
// and uses the native choosers, then waits for the dialog as the other overload does.
QCoro::Task<void> showPublishAppReleaseDialog(QWidget* context, ControllerAppRelease& controller, GetStorageHelper& storage)
{
    auto showing = showPublishAppReleaseDialog(context, controller, AppReleaseBuildHelper::applicationEnvironment(storage),
                                               applicationReleaseChoosers(controller));
    co_await showing;
}

// The controller may keep this callback longer than the dialog lives, so it holds a guarded
// pointer and ignores late reports. It updates widgets directly and therefore has to be called on
// the GUI thread.
ReleaseProgressCallback PublishAppReleaseDialogWidget::progressReporter()
{
    return [self = QPointer<PublishAppReleaseDialogWidget>(this)](double fraction, const QString& detail) {
        if (!self)
            return;
        self->m_progress = fraction;
        self->m_detail = detail;
        self->refresh();
    };
}
