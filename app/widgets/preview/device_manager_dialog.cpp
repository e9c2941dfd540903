/*
 * Shows a dialog that lists virtual devices, launches them, creates an Android emulator and offers
 * the Android SDK or Xcode setup that is lacking. Its coroutines store each answer in members and
 * call rebuild, which makes a new page from those members, so a changed member shows only after
 * the next rebuild. After every wait they check that the dialog still exists and is open before
 * they touch it. The emulator and setup services are held by shared pointers, so work begun here
 * can finish after the dialog has closed.
 */
#include "widgets/preview/device_manager_dialog.h"

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/ide/ide_task_progress_helper.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr int glyphSize = 20;
constexpr int rowSpinnerSize = 22;
constexpr int loadingSpinnerSize = 28;
constexpr int loadingSpace = 24;
constexpr int setupGap = 20;
constexpr int blockGap = 8;
// "&&" shows one "&" (a single one would mark a mnemonic).
const QString createLabel = u"Create && launch emulator"_s;

// One line of text cut with an ellipsis where its width ends.
class OneLineLabel final : public QLabel {
public:
    OneLineLabel(QString text, const TextStyleSpec& style, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        QFont font = ThemeHelper::font({style.pixelSize, style.weight, std::nullopt});
        setFont(font);
        if (style.color)
            setStyleSheet(u"color: %1; background: transparent;"_s.arg(style.color->css()));
        // The width hint is ignored, so the label takes what the row leaves and a long device name
        // cannot widen the dialog.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The parameter was moved from in the initializer list, so only m_full holds the text by
        // now.
        setText(m_full);
    }
    const QString& fullText() const { return m_full; }
    // A minimum width of zero lets the layout make the label narrower than its text, while the
    // height still comes from QLabel.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from the full text and not from what is shown, so a label once narrowed to a few
        // letters gets its whole text back when it widens.
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

QString platformGlyph(const QString& platform)
{
    // Every platform other than "ios" gets the Android glyph, an unknown one included.
    return platform == u"ios"_s ? u"phone_iphone"_s : u"android"_s;
}

// A box with the thin outline and rounded corners of the dialog's panels.
QWidget* framedBox(const QString& name, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The object name doubles as the selector, which keeps the border off the widgets inside the
    // box. The name must therefore hold no dot, since a dot has its own meaning in a style sheet
    // selector; this is why these names differ from the dotted ones used elsewhere.
    box->setStyleSheet(u"#%1 { border: 1px solid %2; border-radius: 10px; background: transparent; }"_s.arg(
        name, OrvanePalette::outline.css()));
    return box;
}

QWidget* rowDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1; border: none;"_s.arg(OrvanePalette::outline.css()));
    return line;
}

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = themedLabel(text, {TypeScale::caption, 700, OrvanePalette::textMuted}, parent);
    label->setObjectName(u"deviceManager.section"_s);
    return label;
}

QLabel* bodyText(const QString& text, QWidget* parent)
{
    QLabel* label = themedLabel(text, {TypeScale::small, 400, OrvanePalette::textSecondary}, parent);
    label->setWordWrap(true);
    return label;
}

QPushButton* actionButton(const QString& text, const ButtonStyle& style, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // Both default flags are off so that Enter does not press a button that merely happens to be
    // the default one. The button has no parent yet; the caller must give it one or delete it.
    button->setAutoDefault(false);
    button->setDefault(false);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    return button;
}

QPushButton* downloadButton(const QString& text, const QString& name, QWidget* parent)
{
    QPushButton* button = actionButton(text, ThemeHelper::orvaneOutlinedButtonStyle(), name);
    button->setParent(parent);
    button->setIcon(MaterialIcons::icon(u"download"_s, 16, OrvanePalette::text.toQColor()));
    return button;
}

// A glyph on the left; beside it the title in bold above the body.
QWidget* setupBlock(const QString& name, const QString& icon, const QString& title, const QList<QWidget*>& body,
                    QWidget* parent)
{
    QWidget* box = framedBox(name, parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(MaterialIcons::label(icon, glyphSize, OrvanePalette::textSecondary, box), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(themedLabel(title, {TypeScale::body, 700, OrvanePalette::text}, box));
    // The parts may arrive without a parent. From here on the box owns them and deletes them with
    // itself.
    for (QWidget* part : body) {
        part->setParent(box);
        // A button keeps its own width at the left edge; any other part gets no alignment and
        // fills the column, which wrapped text needs.
        column->addWidget(part, 0, qobject_cast<QPushButton*>(part) ? Qt::AlignLeft : Qt::Alignment());
    }
    row->addLayout(column, 1);
    return box;
}

OrvaneDialogShellConfig shellConfig(double windowHeight, bool iosSimulatorHere, const std::function<void()>& onClose)
{
    OrvaneDialogShellConfig config;
    config.title = u"Device Manager"_s;
    config.subtitle = iosSimulatorHere
        ? u"Launch virtual devices for preview. Android emulators need the SDK; iOS uses Xcode on Mac."_s
        : u"Launch virtual devices for preview. Android emulators need the SDK."_s;
    config.icon = u"devices"_s;
    config.width = DeviceManagerDialog::dialogWidth;
    // The limit comes from the window height measured at opening and is not recomputed here when
    // the window is resized.
    config.maxHeight = windowHeight * DeviceManagerDialog::windowHeightShare;
    config.scrollable = true;
    config.onClose = onClose;
    return config;
}

} // namespace

// The base class is built first, so its arguments read the neighbours parameter before the member
// initializer moves from it. The close callback only captures the dialog at that point; it must
// not run before the members exist.
DeviceManagerDialog::DeviceManagerDialog(OrvaneModalRoute& route, double windowHeight,
                                         DeviceManagerNeighbours neighbours, QWidget* parent)
    : OrvaneDialogShell(shellConfig(windowHeight, neighbours.setup->supportsIosSimulator(), [this] { requestClose(); }),
                        new QWidget,
                        {actionButton(u"Close"_s, ThemeHelper::orvaneDialogCancelButtonStyle(), u"deviceManager.close"_s),
                         actionButton(createLabel, ThemeHelper::orvaneFilledButtonStyle(),
                                      u"deviceManager.create"_s)},
                        parent),
      m_route(&route), m_neighbours(std::move(neighbours)), m_iosSimulatorHere(m_neighbours.setup->supportsIosSimulator())
{
    setObjectName(u"deviceManager"_s);
    // The positions follow the list given to the base class: 0 is Close, 1 is Create. Changing
    // that order means changing these two lines as well.
    m_closeAction = qobject_cast<QPushButton*>(actions().at(0));
    m_createAction = qobject_cast<QPushButton*>(actions().at(1));
    connect(m_closeAction, &QPushButton::clicked, this, [this] { requestClose(); });
    connect(m_createAction, &QPushButton::clicked, this, [this] { GuardedScope::start(createAndLaunchAndroid()); });
    m_column = new QVBoxLayout(body());
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The install controller can outlive the dialog. Passing the dialog as context ends the
    // connection when the dialog is destroyed.
    connect(&m_neighbours.setup->runtimeInstall(), &ControllerRuntimeInstall::changed, this, [this] { rebuild(); });

    // The loads run side by side; each ends without effect once the dialog
    // has closed. Xcode is asked about only where it can run.
    GuardedScope::start(reload());
    GuardedScope::start(refreshAndroidStatus());
    if (m_iosSimulatorHere)
        GuardedScope::start(refreshXcodeStatus());
    // QCoro tasks run up to their first suspension when called, so the loading flags are already
    // set and this first page shows the waiting state.
    rebuild();
}

QString DeviceManagerDialog::emptyDevicesHint(bool xcodeMissing, bool androidSdkInstalled)
{
    // Chooses among four texts. With Xcode not missing and no SDK, for example, the hint asks for
    // the SDK first; with Xcode missing it also names the iOS Simulator as a way to get a device.
    if (!xcodeMissing)
        return androidSdkInstalled ? u"No virtual devices yet. Create an Android emulator to get started."_s
                                   : u"No virtual devices yet. Download the Android SDK first, then create an emulator."_s;
    return androidSdkInstalled
        ? u"No Android emulators yet. Create one below, or install Xcode for the iOS Simulator."_s
        : u"No virtual devices yet. Download the Android SDK, or install Xcode for the iOS Simulator."_s;
}

bool DeviceManagerDialog::isOpen() const
{
    // A route that is gone counts as closed.
    return m_route && m_route->isOpen();
}

bool DeviceManagerDialog::androidSdkInstalled() const
{
    // Reads as not installed until the first status has arrived, so callers that must tell
    // "unknown" from "missing" also look at the loading flag.
    return m_androidStatus && m_androidStatus->installed;
}

bool DeviceManagerDialog::needsXcodeSetup() const
{
    // Xcode counts as missing only after a check has answered false, only on a machine that can
    // run the iOS Simulator, and not while a check is running.
    return m_iosSimulatorHere && m_xcodeInstalled == false && !m_checkingXcode;
}

bool DeviceManagerDialog::needsAndroidSdkSetup() const
{
    // While the status is being queried nothing is reported as missing, so the download block does
    // not flash up before the answer.
    return !m_loadingAndroidStatus && !androidSdkInstalled();
}

bool DeviceManagerDialog::showSetupSection() const
{
    // A running Xcode check also shows the section, because it has a block of its own. With the
    // SDK installed, the section appears during the check and goes away if Xcode is found.
    return needsXcodeSetup() || m_checkingXcode || needsAndroidSdkSetup();
}

QList<FlutterEmulatorInfo> DeviceManagerDialog::visibleEmulators() const
{
    // Before the first listing has arrived this is an empty list.
    QList<FlutterEmulatorInfo> shown = m_emulators.value_or(QList<FlutterEmulatorInfo>());
    // iOS devices are dropped where they cannot run. A listing of one Android and one iOS device
    // shows only the Android one once Xcode is known to be missing, but both while the check has
    // no answer yet.
    if (!m_iosSimulatorHere || m_xcodeInstalled == false)
        shown.removeIf([](const FlutterEmulatorInfo& emulator) { return emulator.platform == u"ios"_s; });
    return shown;
}

// Replaces the page and then sets the footer, the close button and the barrier from the same
// state. Call it after each change of a member that the page shows.
void DeviceManagerDialog::rebuild()
{
    const bool busy = isBusy();
    const ControllerRuntimeInstall& installs = m_neighbours.setup->runtimeInstall();

    // The old page may hold the button whose click led here: it goes once
    // that click is over.
    if (m_page) {
        // Hiding the old page and taking it out of the layout at once keeps the two pages from
        // showing together until the deferred deletion runs.
        m_page->hide();
        m_column->removeWidget(m_page);
        m_page->deleteLater();
    }
    auto* page = new QWidget(body());
    page->setObjectName(u"deviceManager.page"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the device area waits for the listing. The setup section below has its own state and
    // can already appear next to the spinner.
    if (m_loadingEmulators) {
        column->addSpacing(loadingSpace);
        auto* spinner = new OrvaneSpinner(loadingSpinnerSize, page);
        spinner->setObjectName(u"deviceManager.loading"_s);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addSpacing(loadingSpace);
    } else {
        column->addWidget(buildDevicesArea(page));
        // The gap is added only here, since the spinner above brings its own space below it.
        if (showSetupSection())
            column->addSpacing(setupGap);
    }
    if (showSetupSection())
        column->addWidget(buildSetupSection(page));
    m_column->addWidget(page);
    m_page = page;

    // While busy, the close action, the corner button and the barrier are all switched off
    // together, so that the dialog is not closed in the middle of a launch or a creation.
    m_closeAction->setEnabled(!busy);
    m_createAction->setText(m_creating ? u"Creating…"_s : createLabel);
    // Creating needs the SDK and no active install. With the SDK present but an install of another
    // component running, the button stays off until the controller reports a change and the page
    // is rebuilt.
    m_createAction->setEnabled(!busy && androidSdkInstalled() && !installs.isActive());
    if (closeButton())
        closeButton()->setButtonEnabled(!busy);
    setScopeEnabled(!busy);
    if (m_route)
        m_route->setBarrierDismissible(!busy);
}

QWidget* DeviceManagerDialog::buildDevicesArea(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionLabel(u"Devices"_s, area));
    const QList<FlutterEmulatorInfo> shown = visibleEmulators();
    if (shown.isEmpty()) {
        QWidget* box = framedBox(u"deviceManagerEmptyHint"_s, area);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(14, 12, 14, 12);
        // The hint depends on the same two conditions as the setup section, so its advice agrees
        // with the blocks shown below it.
        QLabel* hint = themedLabel(emptyDevicesHint(needsXcodeSetup(), androidSdkInstalled()),
                                   {TypeScale::body, 400, OrvanePalette::textSecondary}, box);
        hint->setObjectName(u"deviceManager.hint"_s);
        hint->setWordWrap(true);
        inside->addWidget(hint);
        column->addWidget(box);
        return area;
    }
    QWidget* panel = framedBox(u"deviceManagerDevices"_s, area);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Read once for all rows: while one device launches, the buttons of the other rows are
    // disabled too.
    const bool actionsAllowed = !isBusy();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const FlutterEmulatorInfo& emulator = shown.at(i);
        if (i > 0)
            rows->addWidget(rowDivider(panel));
        auto* row = new QWidget(panel);
        row->setObjectName(u"deviceManager.row"_s);
        row->setProperty("emulatorId", emulator.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 12, 10);
        line->setSpacing(12);
        line->addWidget(MaterialIcons::label(platformGlyph(emulator.platform), glyphSize, OrvanePalette::textSecondary,
                                             row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new OneLineLabel(emulator.name, {TypeScale::body, 700, OrvanePalette::text}, row));
        const QString kind = emulator.platform == u"ios"_s ? u"iOS"_s : u"Android"_s;
        texts->addWidget(new OneLineLabel(emulator.manufacturer + u" · "_s + kind,
                                          {TypeScale::small, 400, OrvanePalette::textMuted}, row));
        line->addLayout(texts, 1);
        // The spinner takes the button's place, so the row keeps its height.
        QPushButton* launchButton =
            actionButton(u"Launch"_s, ThemeHelper::orvaneOutlinedButtonStyle(), u"deviceManager.launch"_s);
        auto* trailing = new QWidget(row);
        // The fixed size comes from a real button, which is why the button is made even for a row
        // that will show the spinner.
        trailing->setFixedSize(launchButton->sizeHint());
        auto* slot = new QHBoxLayout(trailing);
        slot->setContentsMargins(0, 0, 0, 0);
        if (m_launchingId == emulator.id) {
            // This button served only for measuring. It has no parent, so nothing else would
            // delete it.
            delete launchButton;
            auto* spinner = new OrvaneSpinner(rowSpinnerSize, trailing);
            spinner->setObjectName(u"deviceManager.launching"_s);
            slot->addWidget(spinner, 0, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            launchButton->setParent(trailing);
            launchButton->setEnabled(actionsAllowed);
            // The lambda holds its own copy of the device, because the list it comes from is local
            // to this method and gone by the time of a click.
            connect(launchButton, &QPushButton::clicked, this,
                    [this, emulator] { GuardedScope::start(launch(emulator)); });
            slot->addWidget(launchButton);
        }
        line->addWidget(trailing);
        rows->addWidget(row);
    }
    column->addWidget(panel);
    return area;
}

QWidget* DeviceManagerDialog::buildSetupSection(QWidget* parent)
{
    const ControllerRuntimeInstall& installs = m_neighbours.setup->runtimeInstall();
    const bool installRunning = installs.isActive();
    // Null when no install state exists or the state has no item for the Android SDK; the progress
    // row below needs the item.
    const OrvaneRuntimeTaskItem* androidTask =
        installs.state() ? installs.state()->itemFor(OrvaneRuntimeComponent::androidSdk) : nullptr;
    const bool actionsAllowed = !isBusy();
    const bool javaAvailable = m_androidStatus && m_androidStatus->javaAvailable;

    // The blocks are made without a parent and handed to the section at the end, once it is known
    // which ones are needed.
    QList<QWidget*> blocks;
    if (needsAndroidSdkSetup()) {
        QList<QWidget*> body;
        // Without Java no download is offered, only the reason. An Android status that has not
        // arrived counts as no Java as well.
        if (!javaAvailable) {
            body << bodyText(u"A Java runtime (JDK) is required before Orvane can download the Android SDK."_s, nullptr);
        } else {
            body << bodyText(u"Flutter projects install the Android SDK when you open them. If it is still missing, "
                             u"download it here — the install continues in the background if you close this dialog."_s,
                             nullptr);
            // Progress is shown only when the active install has an Android SDK item. During an
            // install of something else the button appears instead, but disabled, so a second
            // install cannot be started from here.
            if (installRunning && androidTask) {
                auto* progress = new RuntimeTaskProgressRow(*androidTask);
                progress->setObjectName(u"deviceManager.androidProgress"_s);
                body << progress;
            } else {
                QPushButton* download = downloadButton(u"Download Android SDK"_s, u"deviceManager.downloadAndroid"_s, nullptr);
                download->setEnabled(actionsAllowed && !installRunning);
                connect(download, &QPushButton::clicked, this, [this] { GuardedScope::start(downloadAndroidSdk()); });
                body << download;
            }
        }
        blocks << setupBlock(u"deviceManagerAndroidSdk"_s, u"android"_s, u"Android SDK"_s, body, nullptr);
    }
    // The check comes first, so at most one Xcode block is shown: the waiting text during the
    // check, the download afterwards if Xcode is missing.
    if (m_checkingXcode) {
        blocks << setupBlock(u"deviceManagerXcode"_s, u"phone_iphone"_s, u"Xcode"_s,
                             {bodyText(u"Checking Xcode…"_s, nullptr)}, nullptr);
    } else if (needsXcodeSetup()) {
        QPushButton* download = downloadButton(u"Download Xcode"_s, u"deviceManager.downloadXcode"_s, nullptr);
        download->setEnabled(actionsAllowed);
        connect(download, &QPushButton::clicked, this, [this] { openXcodeAppStore(); });
        blocks << setupBlock(u"deviceManagerXcode"_s, u"phone_iphone"_s, u"Xcode"_s,
                             {bodyText(u"Xcode is required for the iOS Simulator. Download it from the Mac App Store, "
                                       u"then open it once to finish setup."_s,
                                       nullptr),
                              download},
                             nullptr);
    }

    auto* section = new QWidget(parent);
    section->setObjectName(u"deviceManager.setup"_s);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(blockGap);
    if (blocks.isEmpty())
        return section;
    column->addWidget(sectionLabel(u"Setup"_s, section));
    for (QWidget* block : blocks) {
        block->setParent(section);
        column->addWidget(block);
    }
    return section;
}

void DeviceManagerDialog::requestClose()
{
    // Holds the rule for the Close button and the shell's close callback alike, whatever state
    // their widgets are in.
    if (isBusy() || !m_route)
        return;
    m_route->pop();
}

void DeviceManagerDialog::showNotice(const QString& message)
{
    // Without a messenger the notice is dropped silently.
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(this)) {
        OrvaneSnackBar bar;
        bar.content = message;
        bar.duration = noticeDuration;
        messenger->showSnackBar(bar);
    }
}

QCoro::Task<void> DeviceManagerDialog::reload()
{
    // The coroutine can outlive the dialog. The guarded pointer turns null when the dialog is
    // destroyed, and it has to be taken before the first wait.
    const QPointer<DeviceManagerDialog> self(this);
    m_loadingEmulators = true;
    // Each wait holds its neighbour: the dialog may go before the answer.
    const std::shared_ptr<DeviceManagerEmulators> engine = m_neighbours.emulators;
    auto listing = engine->listEmulators();
    QList<FlutterEmulatorInfo> listed = co_await listing;
    // The pointer must be tested first: a destroyed dialog cannot be asked whether it is open. A
    // dialog that is closed but not yet deleted gets no update either.
    if (!self || !self->isOpen())
        co_return;
    m_emulators = std::move(listed);
    // Cleared before the rebuild, which would otherwise show the spinner again.
    m_loadingEmulators = false;
    rebuild();
}

QCoro::Task<void> DeviceManagerDialog::refreshAndroidStatus()
{
    const QPointer<DeviceManagerDialog> self(this);
    // The previous status stays in place during a new query, so an installed SDK still counts as
    // installed while it is asked about again.
    m_loadingAndroidStatus = true;
    const std::shared_ptr<DeviceManagerSetup> setup = m_neighbours.setup;
    auto querying = setup->androidSdkStatus();
    const AndroidSdkRuntimeStatus status = co_await querying;
    if (!self || !self->isOpen())
        co_return;
    m_androidStatus = status;
    m_loadingAndroidStatus = false;
    rebuild();
}

QCoro::Task<void> DeviceManagerDialog::refreshXcodeStatus()
{
    const QPointer<DeviceManagerDialog> self(this);
    // Makes the setup section show the waiting text instead of the download button until the
    // answer is stored.
    m_checkingXcode = true;
    const std::shared_ptr<DeviceManagerSetup> setup = m_neighbours.setup;
    auto checking = setup->isXcodeInstalled();
    const bool installed = co_await checking;
    if (!self || !self->isOpen())
        co_return;
    m_xcodeInstalled = installed;
    m_checkingXcode = false;
    rebuild();
}

QCoro::Task<void> DeviceManagerDialog::downloadAndroidSdk()
{
    if (isBusy())
        co_return;
    showNotice(u"Downloading Android SDK in the background. You can close this dialog."_s);
    const QPointer<DeviceManagerDialog> self(this);
    // The setup outlives the dialog: the install goes on after it closes.
    const std::shared_ptr<DeviceManagerSetup> setup = m_neighbours.setup;
    auto installing = setup->downloadAndroidSdk();
    const bool ready = co_await installing;
    if (!self || !self->isOpen())
        co_return;
    // The status is read again whatever the outcome, so the page shows what is really installed
    // before a notice is given.
    auto refreshing = refreshAndroidStatus();
    co_await refreshing;
    if (!self || !self->isOpen())
        co_return;
    // A download that was cancelled or failed ends here; the device list is loaded again only
    // after success.
    if (!ready) {
        showNotice(u"Android SDK download was cancelled or failed."_s);
        co_return;
    }
    auto reloading = reload();
    co_await reloading;
    // The success notice waits for the new listing, so it does not appear over an outdated page.
    if (self && self->isOpen())
        showNotice(u"Android SDK is ready."_s);
}

void DeviceManagerDialog::openXcodeAppStore()
{
    if (isBusy() || !m_iosSimulatorHere)
        return;
    m_neighbours.setup->openXcodeAppStore();
}

// The device is taken by value and so lives in the coroutine frame. The rebuild below discards the
// row whose button holds the other copy.
QCoro::Task<void> DeviceManagerDialog::launch(FlutterEmulatorInfo emulator)
{
    if (isBusy())
        co_return;
    const QPointer<DeviceManagerDialog> self(this);
    m_launchingId = emulator.id;
    // Shows the spinner in the row and disables the other actions before the wait begins.
    rebuild();
    const std::shared_ptr<DeviceManagerEmulators> emulators = m_neighbours.emulators;
    auto launching = emulators->launchEmulator(emulator.id, emulator.platform == u"ios"_s);
    const FlutterEmulatorLaunchResult result = co_await launching;
    if (!self || !self->isOpen())
        co_return;
    // The mark must go before the rebuild, or the row would keep its spinner and the dialog its
    // disabled close buttons after a failed launch.
    m_launchingId.reset();
    rebuild();
    // Success closes the dialog; a failure leaves it open with the reason, so the user can try
    // again.
    if (result.ok)
        m_route->pop();
    else
        showNotice(result.message);
}

// Creates the device, loads the list and the SDK status again, then launches the new device and
// closes the dialog if that works. The creating mark stays set through all of these steps and is
// cleared at the end if the dialog is still open.
QCoro::Task<void> DeviceManagerDialog::createAndLaunchAndroid()
{
    if (isBusy())
        co_return;
    const QPointer<DeviceManagerDialog> self(this);
    m_creating = true;
    rebuild();
    // Keeps an exception until the state has been reset, so the buttons work again before the
    // error travels on to the caller.
    std::exception_ptr failure;
    try {
        const std::shared_ptr<DeviceManagerEmulators> emulators = m_neighbours.emulators;
        IdeTaskProgressHelper::Options<FlutterEmulatorCreateResult> panel;
        panel.detail = u"Downloading emulator tools and system image if needed, then creating and launching the device…"_s;
        panel.icon = u"android"_s;
        auto creating = IdeTaskProgressHelper::run<FlutterEmulatorCreateResult>(
            [emulators]() {
                // The callback captures nothing of the dialog, so progress can still be reported
                // after it has closed. The helper takes the message first and the fraction second,
                // the reverse of what arrives here.
                return emulators->createDefaultAndroidEmulator([](double fraction, const QString& message) {
                    IdeTaskProgressHelper::updateProgress(message, fraction);
                });
            },
            u"Creating Android emulator"_s, panel);
        const FlutterEmulatorCreateResult created = co_await creating;
        // Returning from inside the try block skips the reset below, which has nothing left to
        // update once the dialog is closed.
        if (!self || !self->isOpen())
            co_return;
        if (!created.ok) {
            showNotice(created.message);
        } else {
            // The list is loaded before the launch so that the new device can have a row, in which
            // the launch spinner then shows.
            auto reloading = reload();
            co_await reloading;
            if (!self || !self->isOpen())
                co_return;
            auto refreshing = refreshAndroidStatus();
            co_await refreshing;
            if (!self || !self->isOpen())
                co_return;
            // A creation can succeed without naming a device. There is then nothing to launch, and
            // only its message is shown.
            if (created.emulatorId && !created.emulatorId->isEmpty()) {
                m_launchingId = *created.emulatorId;
                rebuild();
                // The second argument tells whether the device is an iOS one; a device created
                // here is an Android emulator.
                auto launching = emulators->launchEmulator(*created.emulatorId, false);
                const FlutterEmulatorLaunchResult launched = co_await launching;
                if (!self || !self->isOpen())
                    co_return;
                m_launchingId.reset();
                if (launched.ok) {
                    // The route is popped directly, because requestClose does nothing while the
                    // dialog is busy.
                    m_route->pop();
                    co_return;
                }
                showNotice(launched.message.isEmpty()
                               ? u"Emulator created, but could not launch it. Try Launch again."_s
                               : launched.message);
            } else {
                showNotice(created.message);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after a failed creation, a failed launch, a creation without a device id and an
    // exception alike.
    if (self && self->isOpen()) {
        m_creating = false;
        rebuild();
    }
    // Rethrown even when the dialog has closed in the meantime, so the error is not lost.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> showDeviceManagerDialog(QWidget* context, DeviceManagerNeighbours neighbours)
{
    if (!context)
        co_return;
    // Read before any wait, while the context is known to exist.
    const double windowHeight = context->window()->height();
    AppDialogOptions options;
    options.kindKey = u"deviceManager"_s;
    // The dialog's shell answers Escape itself, and refuses it while busy.
    options.closeOnEscape = false;
    auto shown = showOrvaneDialog(
        context,
        [windowHeight, neighbours](OrvaneModalRoute& route) -> QWidget* {
            // The builder captures the height and the neighbours by value, so it does not depend
            // on the context widget when it runs.
            return new DeviceManagerDialog(route, windowHeight, neighbours);
        },
        options);
    co_await shown;
}
