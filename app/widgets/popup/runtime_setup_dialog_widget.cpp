/*
 * Draws the runtimes table from m_state, m_error and m_busy, and runs the audit, uninstall and
 * reinstall coroutines that change them. render() deletes the old widgets and builds new ones, so
 * a pointer to a row or button does not outlive the next render. An audit replaces m_state as a
 * whole, while progress during a reinstall replaces just the busy item, through
 * applyBootstrapState(). uninstall() and reinstall() mark the row busy, work inside
 * RuntimeBootstrapCoordinator::runExclusive() and, on success, refresh before they release the
 * row. The panel may be destroyed while they are suspended, so they reach it through a QPointer.
 */
#include "widgets/popup/runtime_setup_dialog_widget.h"

#include "services/runtime/orvane_runtime_bootstrap_helper.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "services/runtime/runtime_component_drivers.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/runtime/runtime_failure_advice.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"
#include "widgets/common/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {
using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;

// The header in render() and the rows in buildRow() share these widths, which keeps the fixed
// columns aligned; the space left over is split 5:3 between name and version in both places. The
// action column has to hold two 30-px buttons and a 4-px gap, 64 px in all.
constexpr int mbWidth = 76;
constexpr int statusWidth = 116;
constexpr int actionWidth = 76;

QColor green()
{
    // fromRgba() keeps the alpha byte of the constant, which the QColor constructor taking a QRgb
    // would ignore.
    return QColor::fromRgba(RuntimeTaskProgressRow::readyGreen);
}

bool isInstalled(const OrvaneRuntimeTaskItem& item)
{
    // A version of nothing but spaces counts as not installed. The marker "skipped" does pass as
    // installed, so buildRow() tests for it separately.
    return item.installedVersion && !item.installedVersion->trimmed().isEmpty();
}

// The table's icons are the progress row's, with a puzzle piece for the rest.
QString rowIconName(C component)
{
    // Of these four, androidSdk is the one in tableComponents(). It gets the puzzle piece in an
    // idle row, but its own icon where the progress indicator draws it.
    switch (component) {
    case C::npm:
    case C::npx:
    case C::flutterDoctor:
    case C::androidSdk:
        return QStringLiteral("extension");
    default:
        return RuntimeTaskCircularIndicator::iconName(component);
    }
}

// A glyph in a fixed box.
class IconBox : public QWidget {
public:
    IconBox(QString name, QColor color, int size, QWidget* parent = nullptr)
        : QWidget(parent), m_name(std::move(name)), m_color(color), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        MaterialIcons::paint(&painter, rect(), m_name, m_size, m_color);
    }

private:
    QString m_name;
    QColor m_color;
    int m_size;
};

// A 7-px dot and a text, both in one colour.
QWidget* statusLabel(const QString& text, const QColor& color)
{
    // The box has no parent yet; the layout the caller adds it to gives it one.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* dot = new QFrame;
    dot->setFixedSize(7, 7);
    // HexArgb writes #AARRGGBB, the order Qt style sheets read, so a translucent colour keeps its
    // alpha.
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(color.name(QColor::HexArgb)));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    QLabel* label = themedLabel(text, {12, 500, std::nullopt});
    label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name(QColor::HexArgb)));
    row->addWidget(label, 1);
    box->setFixedWidth(statusWidth);
    return box;
}

QToolButton* iconAction(const QString& icon, const QString& tooltip, const QColor& color)
{
    auto* button = new QToolButton;
    button->setIcon(MaterialIcons::icon(icon, 18, color));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(30, 30);
    // The object name is built from the tooltip, for example "orvane.runtimeAction.Uninstall".
    // Rewording a tooltip therefore changes the name a lookup must use, and rows with the same
    // action share one name.
    button->setObjectName(QStringLiteral("orvane.runtimeAction.") + tooltip);
    return button;
}

} // namespace

RuntimeSetupPanel::RuntimeSetupPanel(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With neither state nor error this draws the spinner. The audit waits for the first
    // showEvent(), so building a panel that is never shown costs no audit.
    render();
}

QList<OrvaneRuntimeComponent> RuntimeSetupPanel::tableComponents()
{
    // This list chooses what is audited. The rows themselves follow the order of m_state->items,
    // so a state given to showState() may hold other components.
    return {C::flutterSdk, C::nodeJs, C::firebaseCli, C::gcloudSdk, C::nextJs,
            C::threeJs, C::cursorSidecar, C::ripgrep, C::git, C::androidSdk};
}

void RuntimeSetupPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is set before the coroutine starts, so hiding and showing the panel again during a
    // slow audit does not start another one.
    if (!m_refreshedOnce) {
        m_refreshedOnce = true;
        GuardedScope::start(refresh());
    }
}

void RuntimeSetupPanel::showState(const OrvaneRuntimeBootstrapState& state)
{
    // Counts as the first refresh; otherwise showing the panel afterwards would start an audit
    // that overwrites the given state.
    m_refreshedOnce = true;
    m_state = state;
    render();
}

void RuntimeSetupPanel::showInstallFailure(OrvaneRuntimeComponent component, const QString& error)
{
    setError(RuntimeFailureAdvice::forFailure(component, error, QStringLiteral("then install it again.")).text());
}

void RuntimeSetupPanel::setError(const QString& error)
{
    m_error = error;
    render();
}

QCoro::Task<void> RuntimeSetupPanel::refresh()
{
    // Nothing is drawn here, so the old message stays on screen until the audit returns and
    // renders.
    m_error.reset();
    auto refreshing = refreshKeepingError();
    co_await refreshing;
}

QCoro::Task<void> RuntimeSetupPanel::refreshKeepingError()
{
    // The coroutine frame can outlive the widget. After a co_await, members may be touched only
    // once self has been found non-null.
    QPointer<RuntimeSetupPanel> self(this);
    try {
        auto auditing = OrvaneRuntimeBootstrapHelper::audit(tableComponents());
        const OrvaneRuntimeBootstrapState audited = co_await auditing;
        if (!self)
            co_return;
        m_state = audited;
        // The table is drawn from the audit at once, and a second time when the disk usage has
        // arrived, so the rows don't wait for the sizes.
        render();
        auto sizing = OrvaneRuntimeBootstrapHelper::withDiskUsage(audited);
        const OrvaneRuntimeBootstrapState sized = co_await sizing;
        if (!self)
            co_return;
        m_state = sized;
        render();
    } catch (...) {
        // What remains visible depends on the step that threw. If the first audit fails there is
        // no state and the error stands alone; if sizing fails, the audited table stays below the
        // error.
        if (self)
            setError(ErrorText::of(std::current_exception()));
    }
}

void RuntimeSetupPanel::setBusy(OrvaneRuntimeComponent component, const QString& label, OrvaneRuntimeTaskStatus status)
{
    m_busy = component;
    m_busyLabel = label;
    if (m_state) {
        // The progress goes to 0 and the detail is cleared so that nothing from an earlier run
        // shows. At 0 buildRow() passes over the percentage and uses m_busyLabel. Without a state
        // there is no row to change, and only the busy mark is set.
        m_state = m_state->updateItem(component, [status](const OrvaneRuntimeTaskItem& item) {
            return item.copyWith({.status = status, .progress = 0.0, .clearDetail = true});
        });
    }
    render();
}

void RuntimeSetupPanel::clearBusy()
{
    m_busy.reset();
    m_busyLabel.reset();
    render();
}

void RuntimeSetupPanel::applyBootstrapState(const OrvaneRuntimeBootstrapState& engine)
{
    // Progress that arrives after clearBusy() ends here, so it cannot turn a finished row back
    // into a running one.
    if (!m_busy || !m_state)
        return;
    // Only the busy component's item is taken over. Items for other components in the engine's
    // state are ignored, and their rows keep what the last audit said.
    const OrvaneRuntimeTaskItem* item = engine.itemFor(*m_busy);
    if (!item)
        return;
    const OrvaneRuntimeTaskItem replacement = *item;
    m_state = m_state->updateItem(*m_busy, [&](const OrvaneRuntimeTaskItem&) { return replacement; });
    // From the first report on, the engine's own status replaces the starting label such as
    // "Checking…".
    m_busyLabel.reset();
    render();
}

QCoro::Task<void> RuntimeSetupPanel::uninstall(OrvaneRuntimeComponent component)
{
    if (m_busy)
        co_return;
    QPointer<RuntimeSetupPanel> self(this);
    const QString label = OrvaneRuntimeComponents::label(component);
    ConfirmDialogOptions ask;
    ask.title = QStringLiteral("Uninstall ") + label + QLatin1Char('?');
    ask.message = QStringLiteral("Orvane will remove the managed copy of ") + label
        + QStringLiteral(". You can reinstall it anytime from Settings.");
    ask.confirmLabel = QStringLiteral("Uninstall");
    ask.tone = OrvaneDialogTone::Destructive;
    auto asking = showOrvaneConfirmDialog(this, ask);
    const bool confirmed = co_await asking;
    // m_busy is tested again because another operation may have started while the dialog was open.
    // There is no suspension between this test and setBusy(), so two operations cannot both pass
    // it on the GUI thread.
    if (!confirmed || !self || m_busy)
        co_return;
    setBusy(component, QStringLiteral("Removing…"), S::running);
    try {
        auto removing = RuntimeBootstrapCoordinator::runExclusive([component]() -> QCoro::Task<void> {
            auto uninstalling = OrvaneRuntimeBootstrapHelper::uninstallComponent(component);
            co_await uninstalling;
        });
        co_await removing;
        // Done before self is checked: the coordinator has to forget the component even if the
        // panel was closed during the removal.
        RuntimeBootstrapCoordinator::invalidateComponent(component);
        if (self) {
            // The refresh runs while the row is still busy, so the buttons stay disabled until the
            // table shows the result.
            auto refreshing = refresh();
            co_await refreshing;
        }
    } catch (...) {
        if (self)
            setError(ErrorText::of(std::current_exception()));
    }
    // Reached after success and failure alike, or the actions would stay disabled. An idle row is
    // drawn from installedVersion and not from status, so the running status set by setBusy() no
    // longer shows.
    if (self)
        clearBusy();
}

QCoro::Task<void> RuntimeSetupPanel::reinstall(OrvaneRuntimeComponent component)
{
    // Serves both the Install and the Reinstall button, and asks for no confirmation.
    if (m_busy)
        co_return;
    QPointer<RuntimeSetupPanel> self(this);
    setBusy(component, QStringLiteral("Checking…"), S::checking);
    bool failed = false;
    try {
        // Invalidated before the work and marked ready again only after it returns without
        // throwing, so a failure midway does not leave the component recorded as ready.
        RuntimeBootstrapCoordinator::invalidateComponent(component);
        auto installing = RuntimeBootstrapCoordinator::runExclusive([component, self]() -> QCoro::Task<void> {
            const RuntimeComponentDriver& driver = RuntimeComponentDrivers::driverFor(component);
            // A driver may bring its own reinstall. For the others the component is uninstalled
            // first and ensureReady() then sets it up again.
            if (driver.reinstall) {
                // The working copy stays until the fresh one is fetched and verified.
                auto replacing = driver.reinstall([self, component](double fraction, const QString& text) {
                    if (!self)
                        return;
                    // The driver reports a bare fraction and text. Wrapping them in a state with
                    // one item lets both branches update the row through applyBootstrapState(). A
                    // fraction of 1.2 is clamped to 1.0, and one of 0 shows as a status text
                    // instead of a percentage.
                    OrvaneRuntimeBootstrapState engine;
                    engine.items << OrvaneRuntimeTaskItem(component, S::running,
                                                          OrvaneRuntimeComponents::requiredVersionLabel(component),
                                                          std::nullopt, std::clamp(fraction, 0.0, 1.0), text);
                    self->applyBootstrapState(engine);
                });
                co_await replacing;
            } else {
                auto removing = OrvaneRuntimeBootstrapHelper::uninstallComponent(component);
                co_await removing;
                auto ensuring = OrvaneRuntimeBootstrapHelper::ensureReady({component}, [self](const OrvaneRuntimeBootstrapState& s) {
                    if (self)
                        self->applyBootstrapState(s);
                });
                co_await ensuring;
            }
        });
        co_await installing;
        RuntimeBootstrapCoordinator::markComponentReady(component);
        if (self) {
            auto refreshing = refresh();
            co_await refreshing;
        }
    } catch (...) {
        // The table stays: the failure says what is missing and what to do.
        if (self)
            showInstallFailure(component, ErrorText::of(std::current_exception()));
        // C++ does not allow co_await inside a catch handler, so the flag carries the failure to
        // the refresh below.
        failed = true;
    }
    if (!self)
        co_return;
    clearBusy();
    // refresh() would reset m_error and wipe the advice just shown, hence the variant that keeps
    // it.
    if (failed) {
        // The row shows what is on disk now, under the failure.
        auto refreshing = refreshKeepingError();
        co_await refreshing;
    }
}

QWidget* RuntimeSetupPanel::buildRow(const OrvaneRuntimeTaskItem& item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("orvane.runtimeRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(10);
    // The busy row gives up the table's columns for a progress row. Its text is the first that
    // applies: the percentage, the label from setBusy(), the item's status, then a fixed fallback.
    // Running at 0.4 gives the percentage; running at 0 right after setBusy() gives "Removing…".
    if (m_busy && *m_busy == item.component) {
        QString operation;
        if (item.status == S::running && item.progress > 0)
            operation = item.percentLabel();
        else if (m_busyLabel)
            operation = *m_busyLabel;
        else if (!item.statusLabel().isEmpty())
            operation = item.statusLabel();
        else
            operation = QStringLiteral("Checking…");
        layout->addWidget(new RuntimeTaskProgressRow(item, operation), 1);
        return row;
    }
    const bool installed = isInstalled(item);
    const QColor dim = ThemeHelper::textMuted.toQColor();

    auto* runtime = new QWidget;
    auto* runtimeRow = new QHBoxLayout(runtime);
    runtimeRow->setContentsMargins(0, 0, 0, 0);
    runtimeRow->setSpacing(8);
    runtimeRow->addWidget(new IconBox(rowIconName(item.component), installed ? green() : dim, 18));
    QLabel* name = themedLabel(OrvaneRuntimeComponents::label(item.component), {13, 500, ThemeHelper::text});
    runtimeRow->addWidget(name, 1);
    layout->addWidget(runtime, 5);

    // The marker is stored in installedVersion, so it must be caught before the "v" prefix is
    // added, or the cell would read "vskipped".
    const bool skipped = installed && item.installedVersion->trimmed() == QLatin1String("skipped");
    QLabel* version = skipped ? themedLabel(QStringLiteral("Skipped"), {12, 400, ThemeHelper::textMuted})
        : installed
        ? themedLabel(QStringLiteral("v") + item.installedVersion->trimmed(), {12, 400, ThemeHelper::textSecondary})
        : themedLabel(QStringLiteral("target ") + item.requiredVersion, {12, 400, ThemeHelper::textMuted});
    if (installed && !skipped)
        version->setFont(ThemeHelper::font({12, 400, std::nullopt}, QFont(QStringLiteral("JetBrains Mono"))));
    layout->addWidget(version, 3);

    QLabel* size = themedLabel(item.sizeLabel(), {12, 400, ThemeHelper::textSecondary});
    size->setFixedWidth(mbWidth);
    layout->addWidget(size);

    layout->addWidget(installed ? statusLabel(QStringLiteral("Installed"), green()) : statusLabel(QStringLiteral("Not installed"), dim));

    auto* actions = new QWidget;
    actions->setFixedWidth(actionWidth);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    // The click handlers capture this copy, because item refers into m_state, which is replaced
    // while the buttons exist.
    const OrvaneRuntimeComponent component = item.component;
    const bool anyBusy = m_busy.has_value();
    QToolButton* install = iconAction(installed ? QStringLiteral("refresh") : QStringLiteral("download"),
                                      installed ? QStringLiteral("Reinstall") : QStringLiteral("Install"), ThemeHelper::textSecondary);
    install->setEnabled(!anyBusy);
    connect(install, &QToolButton::clicked, this, [this, component] { GuardedScope::start(reinstall(component)); });
    actionRow->addWidget(install);
    if (installed) {
        QToolButton* remove = iconAction(QStringLiteral("delete"), QStringLiteral("Uninstall"), ThemeHelper::primary);
        remove->setEnabled(!anyBusy);
        connect(remove, &QToolButton::clicked, this, [this, component] { GuardedScope::start(uninstall(component)); });
        actionRow->addWidget(remove);
    }
    actionRow->addStretch(1);
    layout->addWidget(actions);
    return row;
}

void RuntimeSetupPanel::render()
{
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted. For a stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* child = m_layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    if (m_error) {
        QLabel* error = themedLabel(*m_error, {13, 400, ThemeHelper::primary});
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        error->setObjectName(QStringLiteral("orvane.runtimeError"));
        m_layout->addWidget(error);
        // With an error and no state the message stands alone; going on would add a spinner
        // although nothing may be loading.
        if (!m_state) {
            m_layout->addStretch(1);
            return;
        }
    }
    if (!m_state) {
        auto* spinner = new RuntimeTaskCircularIndicator;
        // Only the checking status matters here, as it makes the indicator spin. The component is
        // a filler, since its icon is not drawn in that status.
        spinner->setItem(OrvaneRuntimeTaskItem(C::nodeJs, S::checking, QString()));
        m_layout->addStretch(1);
        m_layout->addWidget(spinner, 0, Qt::AlignCenter);
        m_layout->addStretch(1);
        return;
    }
    auto* table = new QFrame;
    table->setObjectName(QStringLiteral("orvane.runtimeTable"));
    // The dot in the object name is escaped, as the selector would otherwise read it as the start
    // of a class name. Selecting by name keeps the border off nested frames, which include QLabel.
    table->setStyleSheet(QStringLiteral("QFrame#orvane\\.runtimeTable{border:1px solid %1;border-radius:10px;}"
                                        "QFrame[divider=\"true\"]{background:%1;border:none;}")
                             .arg(ThemeHelper::outline.css()));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->setSpacing(10);
    const TextStyleSpec headerStyle{11, 600, ThemeHelper::textMuted};
    headerRow->addWidget(themedLabel(QStringLiteral("Runtime"), headerStyle), 5);
    headerRow->addWidget(themedLabel(QStringLiteral("Version"), headerStyle), 3);
    QLabel* mb = themedLabel(QStringLiteral("MB"), headerStyle);
    mb->setFixedWidth(mbWidth);
    headerRow->addWidget(mb);
    QLabel* status = themedLabel(QStringLiteral("Status"), headerStyle);
    status->setFixedWidth(statusWidth);
    headerRow->addWidget(status);
    // An empty cell as wide as the buttons, so the header's other columns stay above those of the
    // rows.
    auto* actionSpace = new QWidget;
    actionSpace->setFixedWidth(actionWidth);
    headerRow->addWidget(actionSpace);
    rows->addWidget(header);
    for (const OrvaneRuntimeTaskItem& item : m_state->items) {
        auto* divider = new QFrame;
        // Set before the divider joins the table: Qt matches property selectors when it polishes a
        // widget and does not look again when the property changes later.
        divider->setProperty("divider", true);
        divider->setFixedHeight(1);
        rows->addWidget(divider);
        rows->addWidget(buildRow(item));
    }
    m_layout->addWidget(table);
    m_layout->addStretch(1);
}
