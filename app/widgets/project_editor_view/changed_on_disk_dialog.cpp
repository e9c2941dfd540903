/*
 * Builds the two dialogs for a file that changed on disk under unsaved edits and carries the
 * user's answer back to the session. The buttons pop their route with the answer as an int, and
 * choiceOf turns that result back into a ChangedOnDiskChoice. askAboutChangedOnDisk runs the
 * sequence: first question, optional comparison, then resolveChangedOnDisk. It suspends while a
 * dialog is open, so after each wait it checks again that the session exists and still holds the
 * path.
 */
#include "widgets/project_editor_view/changed_on_disk_dialog.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "kernels/diff/text_diff_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int compareContextLines = 3;

QPushButton* answerButton(OrvaneModalRoute& route, const QString& label, const ButtonStyle& style,
                          ChangedOnDiskChoice answer, const QString& name)
{
    auto* button = new QPushButton(label);
    // Push buttons inside a QDialog are auto-default, so Enter could press one of them. Both final
    // answers discard one version of the text, so a button has to be chosen on purpose.
    button->setAutoDefault(false);
    button->setObjectName(name);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    // The route is also the connection's context object, so the connection ends with the route and
    // the captured reference is not used after that. The answer travels as a plain int because
    // choiceOf accepts no other type.
    QObject::connect(button, &QPushButton::clicked, &route, [&route, answer] { route.pop(int(answer)); });
    return button;
}

QLabel* messageLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
    return label;
}

// One diff line: "-" lines are the disk's, "+" lines the user's.
QLabel* diffLine(const AiDiffLine& line)
{
    // Two spaces take the same width as "+ " and "- " in the monospace font, so unchanged lines
    // stay aligned with changed ones.
    QString prefix = QStringLiteral("  ");
    QString colour = ThemeHelper::textSecondary.css();
    if (line.type == AiDiffLineType::add) {
        prefix = QStringLiteral("+ ");
        colour = OrvanePalette::success.css();
    } else if (line.type == AiDiffLineType::remove) {
        prefix = QStringLiteral("- ");
        colour = ThemeHelper::danger.css();
    }
    auto* label = new QLabel(prefix + line.text);
    // File text may look like markup, and a QLabel left to detect the format would render it
    // instead of showing it.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-family: monospace; font-size: %2px;").arg(colour)
        .arg(TypeScale::small));
    return label;
}

// Anything that is not an int within the enum's range counts as undecided, including the invalid
// QVariant of a route that closed without an answer. The range test relies on undecided being the
// first enumerator and compare the last: 2 becomes takeDisk, 4 becomes undecided.
ChangedOnDiskChoice choiceOf(const QVariant& result)
{
    if (result.metaType() != QMetaType::fromType<int>())
        return ChangedOnDiskChoice::undecided;
    const int answer = result.toInt();
    if (answer < int(ChangedOnDiskChoice::undecided) || answer > int(ChangedOnDiskChoice::compare))
        return ChangedOnDiskChoice::undecided;
    return ChangedOnDiskChoice(answer);
}

// Both dialogs use these options and so share one kind key. They do not overlap, since the
// comparison is opened after the first question has been answered.
AppDialogOptions questionOptions()
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("changedOnDisk");
    return options;
}

} // namespace

QString changedOnDiskMessage(const QString& path)
{
    return QStringLiteral("%1 changed on disk while it had unsaved edits here. Nothing is saved over it until you "
                          "choose: keep your version (it replaces the file on disk) or take the one on disk (your "
                          "edits are dropped).")
        .arg(path);
}

QWidget* buildChangedOnDiskDialog(OrvaneModalRoute& route, const QString& path)
{
    OrvaneDialogShellConfig config;
    config.title = QString::fromLatin1(ControllerIdeSession::changedOnDiskLabel);
    config.icon = QStringLiteral("sync_problem");
    config.accentColor = ThemeHelper::danger;
    config.width = 440;
    QWidget* body = messageLabel(changedOnDiskMessage(path));
    return new OrvaneDialogShell(
        config, body,
        {answerButton(route, QStringLiteral("Compare"), ThemeHelper::orvaneDialogCancelButtonStyle(),
                      ChangedOnDiskChoice::compare, QStringLiteral("changedOnDisk.compare")),
         answerButton(route, QStringLiteral("Take the disk's"), ThemeHelper::orvaneDialogCancelButtonStyle(),
                      ChangedOnDiskChoice::takeDisk, QStringLiteral("changedOnDisk.takeDisk")),
         answerButton(route, QStringLiteral("Keep mine"), ThemeHelper::orvaneFilledButtonStyle(),
                      ChangedOnDiskChoice::keepMine, QStringLiteral("changedOnDisk.keepMine"))});
}

QWidget* buildChangedOnDiskCompareDialog(OrvaneModalRoute& route, const QString& path, const QString& diskText,
                                         const QString& editedText)
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("Compare %1").arg(path);
    config.subtitle = QStringLiteral("\u2212 on disk   + yours");
    config.icon = QStringLiteral("difference");
    config.width = 640;
    config.scrollable = true;
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The user's text goes in first as the new side and the disk's second as the old one. Swapping
    // them would turn the signs round and contradict the subtitle.
    const TextDiffResult diff = TextDiffHelper::compute(compareContextLines, 0, editedText, diskText);
    if (diff.lines().isEmpty())
        column->addWidget(messageLabel(QStringLiteral("Both versions have the same text.")));
    for (const AiDiffLine& line : diff.lines())
        column->addWidget(diffLine(line));
    // There is no Compare button here, so the result is one of the two final answers or undecided.
    return new OrvaneDialogShell(
        config, body,
        {answerButton(route, QStringLiteral("Take the disk's"), ThemeHelper::orvaneDialogCancelButtonStyle(),
                      ChangedOnDiskChoice::takeDisk, QStringLiteral("changedOnDisk.takeDisk")),
         answerButton(route, QStringLiteral("Keep mine"), ThemeHelper::orvaneFilledButtonStyle(),
                      ChangedOnDiskChoice::keepMine, QStringLiteral("changedOnDisk.keepMine"))});
}

// The path is taken by value because the coroutine still needs it after suspending, when a
// caller's string may be gone. The session is a reference, which is why a QPointer watches it.
QCoro::Task<void> askAboutChangedOnDisk(QWidget* context, ControllerIdeSession& session, QString path)
{
    QPointer<QWidget> guard(context);
    QPointer<ControllerIdeSession> alive(&session);
    if (!context || !session.isChangedOnDisk(path))
        co_return;
    auto asking = showOrvaneDialog(
        context, [path](OrvaneModalRoute& route) { return buildChangedOnDiskDialog(route, path); },
        questionOptions());
    ChangedOnDiskChoice choice = choiceOf(co_await asking);
    // The session is tested for life before it is called. If one of these checks fails, the choice
    // stays at compare, which matches neither branch at the end, so nothing is resolved.
    if (choice == ChangedOnDiskChoice::compare && guard && alive && session.isChangedOnDisk(path)) {
        // Both texts are read now, after the first answer, and stay fixed while the comparison is
        // open. A missing text counts as empty, so without a disk text the user's lines appear as
        // added.
        const QString edited = session.editedContentForPath(path).value_or(TextSnapshot()).toString();
        const QString disk = session.diskTextForPath(path).value_or(QString());
        auto comparing = showOrvaneDialog(
            guard,
            [path, disk, edited](OrvaneModalRoute& route) {
                return buildChangedOnDiskCompareDialog(route, path, disk, edited);
            },
            questionOptions());
        // Replaces the first answer, so dismissing the comparison leaves the file undecided.
        choice = choiceOf(co_await comparing);
    }
    // The session may have moved on meanwhile (the file was reloaded, the
    // project closed): an answer applies only to a path still held.
    if (!alive || !session.isChangedOnDisk(path))
        co_return;
    if (choice == ChangedOnDiskChoice::keepMine)
        session.resolveChangedOnDisk(path, true);
    else if (choice == ChangedOnDiskChoice::takeDisk)
        session.resolveChangedOnDisk(path, false);
}
