#pragma once
// The changelog popup: the entry's title, "Version x" (or "What's new"), and
// its body as Markdown (not selectable, links inert) in a scrolling body at
// most 560 px wide and 0.72 of the window high. "Continue" runs onContinue,
// waits for it and closes the popup; the close button and Escape close it
// without running onContinue; a click on the barrier does nothing.

#include "model/support/changelog_entry_model.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"

#include <QCoro/QCoroTask>

#include <functional>

class GuardedElevatedButton;
class QLabel;

using ChangelogContinue = std::function<QCoro::Task<void>()>;

class AppChangelogDialogWidget : public OrvaneDialogShell {
    Q_OBJECT
public:
    static constexpr double maxWidth = 560.0;
    static constexpr double maxHeightShare = 0.72;

    AppChangelogDialogWidget(const ChangelogEntryModel& entry, ChangelogContinue onContinue, double windowHeight,
                             QWidget* parent = nullptr);

    static QString subtitleFor(const ChangelogEntryModel& entry);

    QLabel* bodyLabel() const { return m_bodyLabel; }
    GuardedElevatedButton* continueButton() const { return m_continue; }

private:
    AppChangelogDialogWidget(const ChangelogEntryModel& entry, ChangelogContinue onContinue, double windowHeight,
                             QLabel* body, GuardedElevatedButton* button, QWidget* parent);

    QLabel* m_bodyLabel;
    GuardedElevatedButton* m_continue;
};

// Opens the popup over `context`'s window and completes when it closes.
QCoro::Task<void> showAppChangelogDialog(QWidget* context, ChangelogEntryModel entry, ChangelogContinue onContinue);
