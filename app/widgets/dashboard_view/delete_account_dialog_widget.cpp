/*
 * The body of the account deletion dialog: it lists the projects, collects what else to delete for
 * each, and answers once a countdown has run out. ask() opens the route and waits; the route's
 * builder makes the widget and wraps it with buildShell(). m_entries is the shared state: the
 * switches write to it, a coroutine adds linked cloud projects, rebuildRows() draws from it and
 * result() turns it into the answer. Entries are addressed by index from callbacks and across
 * waits, so their order must not change after construction.
 */
#include "widgets/dashboard_view/delete_account_dialog_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/firebase/linked_firebase_projects.h"
#include "widgets/common/dialog/confirm_countdown.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/dialog/typed_dialog_answer.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/deletion_option_row_widget.h"
#include "widgets/dashboard_view/project_icon_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives "#AARRGGBB", alpha first, the form in which Qt style sheets read a translucent colour. The
// alpha passed in replaces the colour's own.
QString tinted(PaletteColor color, double alpha)
{
    QColor c = color.toQColor();
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// A small busy bar with a text beside it, which stands where an option may appear once the lookup
// of linked projects has finished.
QWidget* loadingLine(const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("DeleteAccountLoadingLine"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    QWidget* bar = CollaborationUi::busyBar(24, line);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(ThemeHelper::panel.css(), ThemeHelper::secondary.css()));
    row->addWidget(bar, 0, Qt::AlignVCenter);
    row->addWidget(kitLabel(text, 12, 400, ThemeHelper::textMuted, line), 1);
    return line;
}

QLabel* chip(const QString& text, QWidget* parent)
{
    QLabel* label = kitLabel(text, 11, 600, ThemeHelper::textSecondary, parent);
    label->setObjectName(QStringLiteral("DeleteAccountChip"));
    // Appended to the label's existing style sheet, since setting a new one would discard it. The
    // selector names the object, so the name must be set to the same text.
    label->setStyleSheet(label->styleSheet() + QStringLiteral(" QLabel#DeleteAccountChip { background: %1; "
                                                              "border-radius: 5px; padding: 1px 6px; }")
                                                   .arg(ThemeHelper::hoverFill.css()));
    return label;
}

} // namespace

// A path of blanks counts as no folder, just like a missing one.
bool DeleteAccountDialogWidget::Entry::hasLocalFiles() const
{
    return project.localDiskPath && !project.localDiskPath->trimmed().isEmpty();
}

// linkedId is filled in by loadFirebaseMetadata, so this is false for a project until its link has
// been read.
bool DeleteAccountDialogWidget::Entry::hasLinkedFirebase() const
{
    return !linkedId.trimmed().isEmpty();
}

bool DeleteAccountDialogWidget::Entry::hasCleanupOptions() const
{
    return hasLocalFiles() || hasLinkedFirebase();
}

// Builds the parts in the order they depend on one another: entries, rows, delete button,
// countdown, and last the link lookup. m_askLocalFiles reads from m_inputs because `inputs` has
// been moved from by then.
DeleteAccountDialogWidget::DeleteAccountDialogWidget(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_askLocalFiles(m_inputs.canChooseLocalDelete)
{
    setObjectName(QStringLiteral("DeleteAccountDialog"));
    for (const ProjectModel& project : m_inputs.projects) {
        Entry entry;
        entry.project = project;
        // Users who cannot choose lose the folders; those who can keep them unless they tick.
        entry.deleteLocalFiles = !m_askLocalFiles;
        m_entries.append(entry);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* warning = new QFrame(this);
    warning->setObjectName(QStringLiteral("DeleteAccountWarning"));
    warning->setStyleSheet(QStringLiteral("#DeleteAccountWarning { background: %1; border: 1px solid %2; border-radius: 8px; }")
                               .arg(tinted(ThemeHelper::secondary, 0.10), tinted(ThemeHelper::secondary, 0.32)));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->setSpacing(10);
    auto* icon = new QLabel(warning);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning_amber"), 18, ThemeHelper::secondary).pixmap(18, 18));
    icon->setAlignment(Qt::AlignTop);
    warningRow->addWidget(icon);
    m_banner = kitLabel(bannerText(int(m_entries.size())), 13, 400, ThemeHelper::text, warning);
    m_banner->setObjectName(QStringLiteral("DeleteAccountBanner"));
    m_banner->setWordWrap(true);
    m_banner->setTextFormat(Qt::PlainText);
    warningRow->addWidget(m_banner, 1);
    column->addWidget(warning);

    // Without projects none of this is built and m_rows stays unset, which rebuildRows() takes as
    // nothing to draw.
    if (!m_entries.isEmpty()) {
        column->addWidget(kitLabel(QStringLiteral("Projects"), 14, 600, ThemeHelper::text, this));
        // Left empty here; rebuildRows() sets the text, as it depends on what the entries offer.
        m_explanation = kitLabel(QString(), 12, 400, ThemeHelper::textMuted, this);
        m_explanation->setObjectName(QStringLiteral("DeleteAccountExplanation"));
        m_explanation->setWordWrap(true);
        column->addWidget(m_explanation);
        m_panel = new QFrame(this);
        m_panel->setObjectName(QStringLiteral("DeleteAccountProjects"));
        m_panel->setStyleSheet(QStringLiteral("#DeleteAccountProjects { background: %1; border: 1px solid %2; "
                                              "border-radius: 10px; }")
                                   .arg(ThemeHelper::surface.css(), ThemeHelper::hairline.css()));
        m_rows = new QVBoxLayout(m_panel);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
        column->addWidget(m_panel);
        rebuildRows();
    }

    ThemeHelper::FilledButtonOptions red;
    red.backgroundColor = ThemeHelper::danger;
    m_delete = CollaborationUi::button(deleteLabel(ConfirmCountdown::defaultSeconds), QStringLiteral("delete_account"),
                                       ThemeHelper::orvaneFilledButtonStyle(red));
    // Disabled until the countdown callback enables it, so a hasty click cannot confirm.
    m_delete->setEnabled(false);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // Asks the countdown itself as well as relying on the button's state. The variant must
        // hold a DeleteAccountDialogResult, the type ask() waits for.
        if (m_countdown && m_countdown->isDone())
            CollaborationUi::popRouteOf(this, QVariant::fromValue(result()));
    });
    // The callback uses m_delete, so the button has to exist before the countdown is made. With 3
    // seconds left the label reads "Delete account (3s)"; at 0 the suffix goes and the button is
    // enabled.
    m_countdown = std::make_unique<ConfirmCountdown>([this](int left) {
        m_delete->setText(deleteLabel(left));
        m_delete->setEnabled(left <= 0);
    });
    // Started last: the coroutine runs at once up to its first wait, and without links or projects
    // it has none, so it reaches rebuildRows() while the constructor is still running.
    GuardedScope::start(loadFirebaseMetadata());
}

DeleteAccountDialogWidget::~DeleteAccountDialogWidget() = default;

// Below one project the text speaks of the account alone. For 3 the two arguments fill in as "all
// 3 projects".
QString DeleteAccountDialogWidget::bannerText(int projectCount)
{
    if (projectCount < 1)
        return QStringLiteral("Your account will be permanently deleted. This cannot be undone.");
    return QStringLiteral("Your account and all %1 %2 will be permanently removed from Orvane Rezidez. This cannot be "
                          "undone.")
        .arg(projectCount)
        .arg(projectCount == 1 ? QStringLiteral("project") : QStringLiteral("projects"));
}

// Picks the sentence above the rows. While links are still being read, a lack of options is not
// final, so the plain "removed from the cloud" text waits until loading is over.
QString DeleteAccountDialogWidget::explanationText(bool loading, bool anyCleanupOptions, bool askLocalFiles)
{
    if (!loading && !anyCleanupOptions)
        return QStringLiteral("Each project will be removed from the cloud.");
    // Where the user is not asked about folders, the text below says they go from this device too,
    // in keeping with result().
    if (askLocalFiles)
        return QStringLiteral("Each project is removed from the cloud. Choose whether to also delete local files or "
                              "linked cloud projects.");
    return QStringLiteral("Each project is removed from the cloud and from this device. Choose whether to also delete "
                          "linked cloud projects.");
}

QString DeleteAccountDialogWidget::deleteLabel(int secondsLeft)
{
    return secondsLeft > 0 ? QStringLiteral("Delete account (%1s)").arg(secondsLeft) : QStringLiteral("Delete account");
}

QString DeleteAccountDialogWidget::linkNote(const Entry& entry)
{
    const QString name = entry.linkedName.trimmed();
    return name.isEmpty() ? entry.linkedId : name + QString::fromUtf8(" \u00B7 ") + entry.linkedId;
}

int DeleteAccountDialogWidget::secondsLeft() const
{
    // Reads 0 as long as there is no countdown.
    return m_countdown ? m_countdown->secondsLeft() : 0;
}

// Stores the choice without redrawing, as the switch already shows it. The entry keeps it for
// result() and for the next rebuildRows(). A row outside the list is ignored.
void DeleteAccountDialogWidget::setDeleteLocalFiles(int row, bool value)
{
    if (row >= 0 && row < m_entries.size())
        m_entries[row].deleteLocalFiles = value;
}

void DeleteAccountDialogWidget::setDeleteFirebase(int row, bool value)
{
    if (row >= 0 && row < m_entries.size())
        m_entries[row].deleteFirebase = value;
}

// Gives one cleanup for every project, including those that offered no option, in the order of the
// entries.
DeleteAccountDialogResult DeleteAccountDialogWidget::result() const
{
    DeleteAccountDialogResult chosen;
    // Where the user was not asked about folders the value is true regardless of the entry, so a
    // call to setDeleteLocalFiles cannot change it.
    for (const Entry& entry : m_entries)
        chosen.cleanups.append({entry.project.uid, m_askLocalFiles ? entry.deleteLocalFiles : true, entry.deleteFirebase});
    return chosen;
}

// Reads the links one after another and redraws once at the end, so the rows do not shift with
// each reply. A project whose link cannot be read is treated as unlinked and does not stop the
// rest.
QCoro::Task<void> DeleteAccountDialogWidget::loadFirebaseMetadata()
{
    const QPointer<DeleteAccountDialogWidget> self(this);
    // An own share, so the service outlives a dialog that is closed while a link is loading.
    const std::shared_ptr<LinkedFirebaseProjects> links = m_inputs.links;
    // Without links the loop is skipped and loading ends at once.
    for (int i = 0; links && i < m_entries.size(); ++i) {
        // Copied, not referenced: the entry is destroyed along with the dialog, which may happen
        // during the wait below.
        const QString projectId = m_entries.at(i).project.uid;
        std::optional<FirebaseProjectLink> link;
        try {
            auto loading = links->loadConfig(projectId);
            link = co_await loading;
        } catch (...) {
            link.reset(); // an unreadable link counts as none
        }
        // Tested after each wait and before m_entries is touched again; the loop condition reads
        // it too.
        if (!self)
            co_return;
        // A link counts when it is connected and names a project. Otherwise linkedId stays as it
        // was and the row gets no cloud option.
        if (link && link->connected && !link->firebaseProjectId.trimmed().isEmpty()) {
            m_entries[i].linkedId = link->firebaseProjectId.trimmed();
            m_entries[i].linkedName = link->projectName;
        }
    }
    if (!self)
        co_return;
    // Cleared before the redraw, which reads it to decide on the busy lines and the explanation.
    m_loading = false;
    rebuildRows();
}

// Throws the rows away and builds them again from m_entries. Choices made before the links arrived
// survive, since the switches start from the flags stored there.
void DeleteAccountDialogWidget::rebuildRows()
{
    if (!m_rows)
        return;
    // One project with something to choose is enough for the explanation to speak of choices.
    bool anyOptions = false;
    for (const Entry& entry : m_entries)
        anyOptions = anyOptions || entry.hasCleanupOptions();
    m_explanation->setText(explanationText(m_loading, anyOptions, m_askLocalFiles));
    // Deleting a layout item does not delete its widget, so both are removed. The widget goes
    // through deleteLater(), which leaves it valid until control is back in the event loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (i > 0) {
            auto* divider = new QFrame(m_panel);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::hairline.css()));
            m_rows->addWidget(divider);
        }
        auto* row = new QWidget(m_panel);
        row->setObjectName(QStringLiteral("DeleteAccountProjectRow"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->setSpacing(10);
        top->addWidget(new ProjectIconWidget(entry.project, 32, row));
        QLabel* name = kitLabel(entry.project.name, 13, 600, ThemeHelper::text, row);
        name->setTextFormat(Qt::PlainText);
        name->setMinimumWidth(0);
        // Ignoring the size hint lets a long project name be cut short by the row instead of
        // widening the dialog.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        top->addWidget(name, 1);
        top->addWidget(chip(QStringLiteral("Cloud"), row));
        column->addLayout(top);

        // A folder alone gives no switch: where the user may not choose, it is deleted without
        // asking.
        const bool localOption = entry.hasLocalFiles() && m_askLocalFiles;
        if (localOption) {
            auto* option = new DeletionOptionRowWidget(
                QStringLiteral("Delete local files"), QStringLiteral("Removes the folder on this device"),
                {QStringLiteral("folder_open"), ThemeHelper::textMuted, ThemeHelper::secondary}, entry.deleteLocalFiles, row);
            option->setObjectName(QStringLiteral("DeleteAccountLocalOption"));
            // Captures the index, not the entry, and the setter checks its range.
            connect(option, &DeletionOptionRowWidget::toggled, this, [this, i](bool value) { setDeleteLocalFiles(i, value); });
            column->addWidget(option);
        } else if (m_loading) {
            column->addWidget(loadingLine(QString::fromUtf8("Checking linked services\u2026"), row));
        }
        // The id is known by now, so the note can name exactly what would be deleted.
        if (entry.hasLinkedFirebase()) {
            auto* option = new DeletionOptionRowWidget(QStringLiteral("Delete linked cloud project"), linkNote(entry),
                                                       {QStringLiteral("cloud"), ThemeHelper::secondary, ThemeHelper::secondary},
                                                       entry.deleteFirebase, row);
            option->setObjectName(QStringLiteral("DeleteAccountFirebaseOption"));
            connect(option, &DeletionOptionRowWidget::toggled, this, [this, i](bool value) { setDeleteFirebase(i, value); });
            column->addWidget(option);
        } else if (m_loading && localOption) {
            column->addWidget(loadingLine(QString::fromUtf8("Checking linked cloud project\u2026"), row));
        }
        m_rows->addWidget(row);
    }
}

// Puts this widget and m_delete into the dialog frame; the button was made without being given a
// parent and gets its place on screen here. Meant to be called once for each dialog, since both
// are handed over.
QWidget* DeleteAccountDialogWidget::buildShell()
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("Delete Account");
    config.icon = QStringLiteral("person_off");
    config.accentColor = ThemeHelper::danger;
    config.width = 520;
    config.maxHeight = 560;
    config.showCloseButton = true;
    config.closeEnabled = true;
    config.closeOnEscape = true;
    config.contentPadding = QMarginsF(20, 16, 20, 20);
    config.scrollable = true;
    return new OrvaneDialogShell(config, this, {m_delete});
}

// The builder holds its own copy of the inputs, so it does not depend on how long the caller's
// reference lasts.
OrvaneModalRoute* DeleteAccountDialogWidget::open(QWidget* context, const Inputs& inputs)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.delete_account");
    options.barrierDismissible = true;
    return openAppDialog(
        context, [inputs](OrvaneModalRoute&) -> QWidget* { return (new DeleteAccountDialogWidget(inputs))->buildShell(); },
        options);
}

// Gives the choices when the user confirms and no value when the dialog is left otherwise.
// `inputs` is taken by value, so it lives in the coroutine and not with the caller.
QCoro::Task<std::optional<DeleteAccountDialogResult>> DeleteAccountDialogWidget::ask(QWidget* context, Inputs inputs)
{
    auto answering = awaitTypedDialogAnswer<DeleteAccountDialogResult>(open(context, inputs));
    co_return co_await answering;
}
