/*
 * Builds four amber dialogs about isolated worktrees and turns the way each one ends into a typed
 * answer. A build function fills the dialog and gives each button a QVariant, which the button
 * pops from the route when clicked. The matching coroutine shows the dialog, waits for that value
 * and checks its type before reading it, so the type a button carries and the type its coroutine
 * tests must change together. Without a context widget no dialog opens, and the coroutine returns
 * its no-answer value at once.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_worktree_dialogs.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Decodes as UTF-8 because some texts hold non-ASCII characters, such as the ellipsis in "…and %1
// more".
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

OrvaneDialogShellConfig shellConfig(const QString& title, const QString& subtitle, double width)
{
    OrvaneDialogShellConfig config;
    config.title = title;
    config.subtitle = subtitle;
    config.icon = s("call_split");
    config.accentColor = OrvanePalette::amber;
    config.width = width;
    return config;
}

QLabel* bodyText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // HexArgb keeps the colour's alpha, which the default name format would drop.
    label->setStyleSheet(s("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
    return label;
}

// The answer is copied into the click handler, while the route is held by reference. With the
// route as the connection's context object, the connection ends when the route is destroyed, so a
// late click can't reach a dead route.
QPushButton* answerButton(OrvaneModalRoute& route, const QString& label, const ButtonStyle& style,
                          const QVariant& answer, const QString& name)
{
    auto* button = new QPushButton(label);
    button->setObjectName(name);
    // Inside a QDialog push buttons are auto-default, so Enter could pick an answer; this turns
    // that off.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    QObject::connect(button, &QPushButton::clicked, &route, [&route, answer] { route.pop(answer); });
    return button;
}

// Starts from the label's own font, so size and weight stay and only the family changes. The
// families are tried in order, and the style hint steers the fallback when none is installed.
QFont monospace(const QFont& base)
{
    QFont font = base;
    font.setFamilies({s("JetBrains Mono"), s("DejaVu Sans Mono"), s("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

AppDialogOptions dialogOptions(const char* kind)
{
    AppDialogOptions options;
    options.kindKey = QString::fromLatin1(kind);
    return options;
}

} // namespace

// Answers travel as int, cast from the enum, because showAiWorktreeConflictDialog tests for
// exactly that type. A QVariant holding the enum itself would fail the test and read as no answer.
QWidget* buildAiWorktreeConflictDialog(OrvaneModalRoute& route, const QStringList& conflictingPaths)
{
    OrvaneDialogShellConfig config =
        shellConfig(s("Apply conflicts with local edits"),
                    s("Some files were changed in the main project while this agent was running."), 520);
    config.scrollable = true;
    // There is no cancel button; this close result is the only place the dialog supplies cancel.
    config.closeResult = int(AiWorktreeApplyConflictResolution::cancel);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(s("Conflicting files:"));
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);
    // With 15 paths, mid(0, 12) lists the first 12 and the line below says "…and 3 more". With
    // exactly 12, all are listed and that line is left out. The listed labels share one object
    // name, so a lookup by name can match several.
    for (const QString& path : conflictingPaths.mid(0, worktreeConflictListedPaths)) {
        auto* line = new QLabel(path);
        line->setObjectName(s("worktreeConflict.path"));
        line->setFont(monospace(line->font()));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    if (conflictingPaths.size() > worktreeConflictListedPaths) {
        auto* more = bodyText(s("…and %1 more").arg(conflictingPaths.size() - worktreeConflictListedPaths));
        more->setObjectName(s("worktreeConflict.more"));
        column->addWidget(more);
    }
    QPushButton* keep = answerButton(route, s("Keep mine"), ThemeHelper::orvaneDialogCancelButtonStyle(),
                                     int(AiWorktreeApplyConflictResolution::keepMine), s("worktreeConflict.keepMine"));
    QPushButton* take = answerButton(route, s("Take agent"), ThemeHelper::orvaneFilledButtonStyle(),
                                     int(AiWorktreeApplyConflictResolution::takeAgent), s("worktreeConflict.takeAgent"));
    return new OrvaneDialogShell(config, body, {keep, take});
}

// The paths are taken by value and copied into the builder, so neither depends on the caller's
// list once the coroutine suspends. An empty optional means no dialog could be shown or the result
// was not an int, which differs from an explicit cancel.
QCoro::Task<std::optional<AiWorktreeApplyConflictResolution>> showAiWorktreeConflictDialog(QStringList conflictingPaths,
                                                                                          QWidget* context)
{
    if (!context)
        co_return std::nullopt;
    auto shown = showOrvaneDialog(
        context, [conflictingPaths](OrvaneModalRoute& route) { return buildAiWorktreeConflictDialog(route, conflictingPaths); },
        dialogOptions("aiWorktreeConflict"));
    const QVariant result = co_await shown;
    if (result.metaType() != QMetaType::fromType<int>())
        co_return std::nullopt;
    switch (result.toInt()) {
    case int(AiWorktreeApplyConflictResolution::keepMine):
        co_return AiWorktreeApplyConflictResolution::keepMine;
    case int(AiWorktreeApplyConflictResolution::takeAgent):
        co_return AiWorktreeApplyConflictResolution::takeAgent;
    // Takes cancel and also any int that matches no button, so an unexpected value never applies
    // either side.
    default:
        co_return AiWorktreeApplyConflictResolution::cancel;
    }
}

QWidget* buildAiWorktreeCloseTabDialog(OrvaneModalRoute& route)
{
    OrvaneDialogShellConfig config = shellConfig(
        s("Isolated edits not applied"), s("This conversation has agent changes in an isolated worktree."), 480);
    // Same string as the "Keep open" button, so a close that delivers this result leaves the tab
    // open.
    config.closeResult = s("cancel");
    QLabel* body = bodyText(s("Apply changes to the main project, discard them, or keep the tab open."));
    return new OrvaneDialogShell(
        config, body,
        {answerButton(route, s("Keep open"), ThemeHelper::orvaneDialogCancelButtonStyle(), s("cancel"),
                      s("worktreeClose.keepOpen")),
         answerButton(route, s("Discard"), ThemeHelper::orvaneDialogCancelButtonStyle(), s("discard"),
                      s("worktreeClose.discard")),
         answerButton(route, s("Apply"), ThemeHelper::orvaneFilledButtonStyle(), s("apply"), s("worktreeClose.apply"))});
}

// Passes the button's string through unchanged, so callers compare against the literals set in
// buildAiWorktreeCloseTabDialog; renaming one there changes what they receive.
QCoro::Task<std::optional<QString>> showAiWorktreeCloseTabDialog(QWidget* context)
{
    if (!context)
        co_return std::nullopt;
    auto shown = showOrvaneDialog(context, buildAiWorktreeCloseTabDialog, dialogOptions("aiWorktreeCloseTab"));
    const QVariant result = co_await shown;
    if (result.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return result.toString();
}

// Lists every command without a cap, unlike the conflict dialog, so the user sees all that would
// run; the scrollable body makes room for long lists. Both buttons answer with a bool, and no
// close result is set here.
QWidget* buildAiWorktreeSetupTrustDialog(OrvaneModalRoute& route, const QStringList& commands)
{
    OrvaneDialogShellConfig config =
        shellConfig(s("Run this project's worktree setup?"),
                    s("These commands come from the project and run in each new isolated worktree."), 520);
    // Closing asks again next time: only an answer is recorded.
    config.scrollable = true;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString& command : commands) {
        auto* line = new QLabel(command);
        line->setObjectName(s("worktreeSetup.command"));
        line->setFont(monospace(line->font()));
        column->addWidget(line);
    }
    column->addWidget(bodyText(s("Only allow commands you trust. You are asked again when they change.")));
    return new OrvaneDialogShell(
        config, body,
        {answerButton(route, s("Don't run"), ThemeHelper::orvaneDialogCancelButtonStyle(), false,
                      s("worktreeSetup.deny")),
         answerButton(route, s("Allow"), ThemeHelper::orvaneFilledButtonStyle(), true, s("worktreeSetup.allow"))});
}

QWidget* buildAiWorktreeDiscardPendingDialog(OrvaneModalRoute& route)
{
    OrvaneDialogShellConfig config =
        shellConfig(s("Too many isolated worktrees"),
                    s("Every isolated worktree of this project has agent changes that were not applied."), 480);
    // Closing counts as "Keep it", so only a click on "Discard oldest" yields true.
    config.closeResult = false;
    QLabel* body = bodyText(s("Discard the oldest one and its changes to isolate this chat? Otherwise the turn "
                              "runs without isolation when it can."));
    return new OrvaneDialogShell(config, body,
                                 {answerButton(route, s("Keep it"), ThemeHelper::orvaneDialogCancelButtonStyle(), false,
                                               s("worktreeDiscardPending.keep")),
                                  answerButton(route, s("Discard oldest"), ThemeHelper::orvaneFilledButtonStyle(), true,
                                               s("worktreeDiscardPending.discard"))});
}

// Three outcomes: true to allow, false to refuse, empty when nothing was answered. Keep empty
// apart from false, since a refusal is an answer that can be recorded. The first parameter is not
// used in the dialog.
QCoro::Task<std::optional<bool>> AiWorktreeQuestionsOfDialogs::confirmSetupCommands(QString, QStringList commands)
{
    // m_context is a QPointer and turns null when its widget is destroyed, so this also covers a
    // window that has since closed. No member is read after the wait.
    if (!m_context)
        co_return std::nullopt;
    auto shown = showOrvaneDialog(
        m_context, [commands](OrvaneModalRoute& route) { return buildAiWorktreeSetupTrustDialog(route, commands); },
        dialogOptions("aiWorktreeSetupTrust"));
    const QVariant result = co_await shown;
    if (result.metaType() != QMetaType::fromType<bool>())
        co_return std::nullopt;
    co_return result.toBool();
}

QCoro::Task<bool> AiWorktreeQuestionsOfDialogs::confirmDiscardPendingWorktree(QString)
{
    if (!m_context)
        co_return false;
    auto shown = showOrvaneDialog(m_context, buildAiWorktreeDiscardPendingDialog,
                                  dialogOptions("aiWorktreeDiscardPending"));
    const QVariant result = co_await shown;
    // Discarding loses changes, so anything but a bool true, including a result of another type,
    // counts as no.
    co_return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}
