#pragma once
// One project's tile in the dashboard grid: the icon and a menu button above,
// the name, type, premium badge and the time since it was last opened (or
// created) below. It decides no permission itself: the dashboard hands it
// what the user may do, and the card shows or hides entries by that.

#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class GetStorageHelper;
class OrvaneInlineRenameField;
class ProjectIconWidget;
class QLabel;
class QMenu;
class QToolButton;

class ProjectCardWidget : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        ProjectModel project;
        bool canOpen = false;
        std::optional<QDateTime> lastOpenedAt;
        // Answers whether the rename was stored; none: the user may not rename.
        std::function<QCoro::Task<bool>(QString newName)> onRename;
        std::function<QCoro::Task<void>(bool deleteFirebase, bool deleteLocalFiles)> onDelete;
        bool canChooseLocalDelete = false;
        QString viewerUid;
        // Where the viewer's folders of the projects are remembered (the
        // program's local store); none looks only at the project's own folder.
        GetStorageHelper* localStore = nullptr;
    };

    struct MenuEntry {
        QString label;
        QString value;
    };

    explicit ProjectCardWidget(Inputs inputs, QWidget* parent = nullptr);

    static constexpr int iconSize = 64;
    static constexpr int hoverGrowth = 6;
    // The icon's edge at rest and while the card is hovered.
    static int iconEdge(bool hovered);

    // "just now", "5m ago", "3h ago", "2d ago", "1w ago", else "MMM d".
    static QString formatRelativeTime(const QDateTime& time, const QDateTime& now);
    // The context menu's entries for what the user may do, in order.
    static QList<MenuEntry> menuEntries(bool canOpen, bool canRename, bool canDelete);

    const Inputs& inputs() const { return m_inputs; }
    bool isRenaming() const { return m_renameField != nullptr; }
    bool isHovered() const { return m_hovered; }
    ProjectIconWidget* icon() const { return m_icon; }
    void startRename();
    void commitRename(const QString& text);
    void cancelRename();
    // The context menu, not yet shown (deleted when closed).
    QMenu* buildMenu();
    // Runs the entry with that value, as the menu does.
    void select(const QString& value);
    QString timeText() const;
    // The failure shown after a rename the store refused; empty otherwise.
    QString failureText() const;

Q_SIGNALS:
    // A tap on an openable card, or its menu's open; its menu's team access.
    void openRequested();
    void teamAccessRequested();
    void menuRequested(const QPoint& globalPosition);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMenu(const QPoint& globalPosition);
    void layoutPreview();
    QCoro::Task<void> confirmDelete();
    void refreshFailure(const QString& text);

    Inputs m_inputs;
    bool m_hovered = false;
    ProjectIconWidget* m_icon;
    QToolButton* m_menuButton;
    QLabel* m_name;
    QLabel* m_type;
    QLabel* m_premium;
    QLabel* m_time;
    QLabel* m_failure;
    OrvaneInlineRenameField* m_renameField = nullptr; // owned by the card while renaming
};
