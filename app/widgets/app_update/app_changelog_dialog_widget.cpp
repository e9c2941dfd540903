/*
 * Builds the changelog popup from one entry and runs it as a modal. The free function measures the
 * window, opens the popup through showOrvaneDialog and stays suspended until it closes. The public
 * constructor creates the body label and the button and delegates to the private one, which gives
 * the same two widgets to the shell and keeps them as members. Pressing the button awaits the
 * callback first and pops the route afterwards.
 */
#include "widgets/app_update/app_changelog_dialog_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/guarded_buttons.h"

#include <QLabel>
#include <QPointer>

namespace {

OrvaneDialogShellConfig changelogShellConfig(const ChangelogEntryModel& entry, double windowHeight)
{
    OrvaneDialogShellConfig config;
    config.title = entry.title;
    config.subtitle = AppChangelogDialogWidget::subtitleFor(entry);
    config.icon = QStringLiteral("celebration");
    config.accentColor = ThemeHelper::primary;
    config.width = AppChangelogDialogWidget::maxWidth;
    // A height of 0 means no window was found, and the config keeps its own default maximum. A
    // window 1000 px high gives a cap of 1000 * 0.72 = 720 px.
    if (windowHeight > 0)
        config.maxHeight = windowHeight * AppChangelogDialogWidget::maxHeightShare;
    config.scrollable = true;
    return config;
}

QLabel* markdownBody(const QString& markdown)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("AppChangelogBody"));
    label->setTextFormat(Qt::MarkdownText);
    label->setText(markdown);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                             .arg(ThemeHelper::text.css())
                             .arg(TypeScale::body));
    return label;
}

} // namespace

AppChangelogDialogWidget::AppChangelogDialogWidget(const ChangelogEntryModel& entry, ChangelogContinue onContinue,
                                                   double windowHeight, QWidget* parent)
    : AppChangelogDialogWidget(entry, std::move(onContinue), windowHeight, markdownBody(entry.body),
                               new GuardedElevatedButton(QStringLiteral("Continue")), parent)
{
}

// The shell needs the body and the button while the base class is built, before any member exists.
// They therefore arrive as arguments, and the same pointers go to the base and to the members.
AppChangelogDialogWidget::AppChangelogDialogWidget(const ChangelogEntryModel& entry, ChangelogContinue onContinue,
                                                   double windowHeight, QLabel* body, GuardedElevatedButton* button,
                                                   QWidget* parent)
    : OrvaneDialogShell(changelogShellConfig(entry, windowHeight), body, {button}, parent), m_bodyLabel(body),
      m_continue(button)
{
    setObjectName(QStringLiteral("AppChangelogDialogWidget"));
    // The callback may suspend for a while, and the popup can be closed and destroyed in that
    // time; the guarded pointer tells whether there is still a route to pop.
    QPointer<AppChangelogDialogWidget> self = this;
    m_continue->setOnPressed([self, onContinue = std::move(onContinue)]() -> QCoro::Task<void> {
        if (onContinue) {
            auto running = onContinue();
            co_await running;
        }
        if (!self)
            co_return;
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(self); route && route->isOpen())
            route->pop(true);
    });
}

QString AppChangelogDialogWidget::subtitleFor(const ChangelogEntryModel& entry)
{
    // A missing version and one made only of spaces both end as "What's new"; " 2.1 " becomes
    // "Version 2.1".
    const QString version = entry.version.value_or(QString()).trimmed();
    return version.isEmpty() ? QStringLiteral("What's new") : QStringLiteral("Version ") + version;
}

QCoro::Task<void> showAppChangelogDialog(QWidget* context, ChangelogEntryModel entry, ChangelogContinue onContinue)
{
    AppDialogOptions options;
    options.barrierDismissible = false;
    const double windowHeight = context && context->window() ? context->window()->height() : 0.0;
    auto showing = showOrvaneDialog(
        context,
        [entry, onContinue, windowHeight](OrvaneModalRoute&) -> QWidget* {
            return new AppChangelogDialogWidget(entry, onContinue, windowHeight);
        },
        options);
    co_await showing;
}
