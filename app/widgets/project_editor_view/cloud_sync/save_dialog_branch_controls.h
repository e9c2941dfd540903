#pragma once
// The branch controls of the Save dialog's header. The branch button shows the
// current branch and opens the branch menu below it: one row per branch
// ("main" first, "Default branch"; the current one selected), each other row
// with an icon to combine that branch into the current one and, but for main,
// one to delete it, and "New branch…" at the end. The menu only answers what
// was chosen (SaveBranchMenuResult); the dialog carries it out. Also the
// question asked before a branch change leaves unsaved work behind: "Keep
// here", "Take with me" or "Cancel".

#include <QCoro/QCoroTask>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class OrvaneModalRoute;
class QLabel;
struct AnchoredPopupOptions;

enum class SaveBranchMenuKind { switchTo, combine, create, remove };

struct SaveBranchMenuResult {
    SaveBranchMenuKind kind = SaveBranchMenuKind::switchTo;
    QString branch; // empty for `create`

    QVariant toVariant() const;
    static std::optional<SaveBranchMenuResult> fromVariant(const QVariant& value);
    bool operator==(const SaveBranchMenuResult&) const = default;
};

class SaveDialogChangeBranchButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 120;

    explicit SaveDialogChangeBranchButton(QWidget* parent = nullptr);

    void setInputs(const QString& currentBranch, const QStringList& branches, bool enabled);
    void setOnResult(std::function<void(SaveBranchMenuResult)> onResult) { m_onResult = std::move(onResult); }
    const QString& currentBranch() const { return m_current; }

    // The menu's content for `route`; its rows pop the route with a result.
    QWidget* buildMenu(OrvaneModalRoute& route) const;
    // Where the menu opens: below the button, 280 wide, at most 420 high.
    static AnchoredPopupOptions menuOptions();
    // Opens the menu (only while enabled) and hands its result on.
    QCoro::Task<void> openMenu();

private:
    void refreshLook();

    QString m_current;
    QStringList m_branches;
    bool m_allowed = false;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_chevron = nullptr;
    std::function<void(SaveBranchMenuResult)> m_onResult;
};

// "Change to <to>?": true takes the unsaved work along, false keeps it on
// `from`, none (Cancel, closing) stops the change.
OrvaneModalRoute* openSaveDialogCarryQuestion(QWidget* context, const QString& from, const QString& to);
QCoro::Task<std::optional<bool>> askSaveDialogCarryQuestion(QWidget* context, QString from, QString to);
