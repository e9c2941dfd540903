/*
 * Builds the body of the project deletion dialog and turns its check boxes into an answer. Static
 * helpers read the inputs and decide which rows appear and what the message says, so the rows, the
 * text and the result follow the same rules. The path runs from ask() to open(), which wraps the
 * widget in its shell and shows it; a click on the button then pops the route with result(), and
 * the waiting ask() returns it. A countdown owned by the widget keeps the button disabled until it
 * has run out.
 */
#include "widgets/dashboard_view/delete_project_dialog_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/confirm_countdown.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/dialog/typed_dialog_answer.h"
#include "widgets/common/themed_label.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/dashboard_view/deletion_option_row_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A missing text and one made only of spaces count alike, so a stored "  " brings up no row.
bool notBlank(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

DeleteProjectDialogWidget::DeleteProjectDialogWidget(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("DeleteProjectDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_message = kitLabel(messageText(m_inputs), 14, 400, ThemeHelper::text, this);
    m_message->setObjectName(QStringLiteral("DeleteProjectMessage"));
    m_message->setWordWrap(true);
    // The message contains the project's name, which may hold characters such as "<b>"; plain text
    // shows them as typed.
    m_message->setTextFormat(Qt::PlainText);
    column->addWidget(m_message);
    // When the row is left out its pointer stays null, which result() reads as "not chosen".
    if (showLocalFilesCheckbox(m_inputs)) {
        m_localFiles = new DeletionOptionRowWidget(
            QStringLiteral("Delete project files from this device"),
            QStringLiteral("Removes the local project folder stored on this computer."),
            {QStringLiteral("folder_open"), ThemeHelper::textMuted, ThemeHelper::danger}, false, this);
        column->addWidget(m_localFiles);
    }
    if (hasLinkedFirebase(m_inputs)) {
        m_firebase = new DeletionOptionRowWidget(
            QStringLiteral("Delete linked Firebase project"),
            QStringLiteral("Permanently deletes the Firebase project ") + firebaseProjectText(m_inputs) + QLatin1Char('.'),
            {QStringLiteral("cloud"), ThemeHelper::secondary, ThemeHelper::danger}, false, this);
        column->addWidget(m_firebase);
    }
    ThemeHelper::FilledButtonOptions red;
    red.backgroundColor = ThemeHelper::danger;
    m_delete = CollaborationUi::button(deleteLabel(ConfirmCountdown::defaultSeconds), QStringLiteral("delete"),
                                       ThemeHelper::orvaneFilledButtonStyle(red));
    m_delete->setEnabled(false);
    // The countdown is asked again at the click, so the button's enabled state alone does not
    // decide.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_countdown && m_countdown->isDone())
            CollaborationUi::popRouteOf(this, QVariant::fromValue(result()));
    });
    // Created after the button because the callback writes to it. With 3 seconds left the button
    // reads "Delete (3s)" and stays disabled; at 0 it reads "Delete" and can be clicked.
    m_countdown = std::make_unique<ConfirmCountdown>([this](int left) {
        m_delete->setText(deleteLabel(left));
        m_delete->setEnabled(left <= 0);
    });
}

// Defined here because the header only declares ConfirmCountdown, and unique_ptr needs the
// complete type to destroy it.
DeleteProjectDialogWidget::~DeleteProjectDialogWidget() = default;

bool DeleteProjectDialogWidget::hasLocalFolder(const Inputs& inputs)
{
    return notBlank(inputs.localDiskPath);
}

bool DeleteProjectDialogWidget::hasLinkedFirebase(const Inputs& inputs)
{
    return notBlank(inputs.firebaseProjectId);
}

// A folder whose user may not choose gets no row; messageText() announces its removal instead.
bool DeleteProjectDialogWidget::showLocalFilesCheckbox(const Inputs& inputs)
{
    return hasLocalFolder(inputs) && inputs.canChooseLocalDelete;
}

QString DeleteProjectDialogWidget::messageText(const Inputs& inputs)
{
    QString text = QStringLiteral("Are you sure you want to delete \"") + inputs.projectName +
                   QStringLiteral("\"? This action cannot be undone.");
    if (hasLocalFolder(inputs) && !inputs.canChooseLocalDelete)
        text += QStringLiteral(" The project folder on this computer will also be removed.");
    return text;
}

// Both parts are trimmed first: " Shop " with the id "shop-1" gives "Shop (shop-1)".
QString DeleteProjectDialogWidget::firebaseProjectText(const Inputs& inputs)
{
    const QString id = inputs.firebaseProjectId.value_or(QString()).trimmed();
    const QString name = inputs.firebaseProjectName.value_or(QString()).trimmed();
    return name.isEmpty() ? id : name + QStringLiteral(" (") + id + QLatin1Char(')');
}

QString DeleteProjectDialogWidget::deleteLabel(int secondsLeft)
{
    return secondsLeft > 0 ? QStringLiteral("Delete (%1s)").arg(secondsLeft) : QStringLiteral("Delete");
}

int DeleteProjectDialogWidget::secondsLeft() const
{
    return m_countdown ? m_countdown->secondsLeft() : 0;
}

// A row that was not built counts as unticked. For users who may not choose, deleteLocalFiles is
// true even if the project has no folder here.
DeleteProjectDialogResult DeleteProjectDialogWidget::result() const
{
    DeleteProjectDialogResult chosen;
    chosen.deleteFirebase = m_firebase && m_firebase->isChecked();
    // Users who may not choose lose the folder with the project, as the text says.
    chosen.deleteLocalFiles = m_inputs.canChooseLocalDelete ? (m_localFiles && m_localFiles->isChecked()) : true;
    return chosen;
}

// Hands this widget and its one button to the new shell, so call it once per dialog.
QWidget* DeleteProjectDialogWidget::buildShell()
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("Delete Project");
    config.icon = QStringLiteral("delete_outline");
    config.accentColor = ThemeHelper::danger;
    config.width = 480;
    config.showCloseButton = true;
    config.closeOnEscape = true;
    return new OrvaneDialogShell(config, this, {m_delete});
}

OrvaneModalRoute* DeleteProjectDialogWidget::open(QWidget* context, const Inputs& inputs)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.delete_project");
    // The builder captures its own copy of the inputs and does not depend on the caller's
    // reference.
    return openAppDialog(
        context, [inputs](OrvaneModalRoute&) -> QWidget* { return (new DeleteProjectDialogWidget(inputs))->buildShell(); },
        options);
}

// The inputs are taken by value so that they live in the coroutine's frame across the wait. An
// empty optional means the dialog closed without an answer.
QCoro::Task<std::optional<DeleteProjectDialogResult>> DeleteProjectDialogWidget::ask(QWidget* context, Inputs inputs)
{
    auto answering = awaitTypedDialogAnswer<DeleteProjectDialogResult>(open(context, inputs));
    co_return co_await answering;
}
