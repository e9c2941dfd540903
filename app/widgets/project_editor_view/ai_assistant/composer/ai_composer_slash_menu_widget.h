#pragma once
// The popup list of the composer's "/" and "@" menu, above the composer box
// while a trigger is typed. Rows are grouped under section headers (28 px)
// in the catalog's order, 42 px each; the list is 120 to 320 px high and
// scrolls beyond that. The bar's selected row is highlighted (clamped to the
// list, and the clamped index is reported back); a click on a row picks it.
// An other project's row expands to its files (chevron) and every row of a
// project other than the open one can pin or unpin it.
//
// The menu builds its own rows from the catalog and reports them to the bar,
// whose keys then work on them. For "@" it looks up the user's other
// projects in the cloud (the pinned ones and those whose name holds the
// query's project part, 250 ms after the query last changed; an older
// search's answer is dropped) and lists their files from disk; a project
// not yet on disk is downloaded in the background, once per project in a
// run of the program. Without a source the menu shows the bar's quick rows.

#include "infra/async/generation.h"
#include "services/ai/composer/ai_composer_slash_trigger.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class AiComposerSlashMenuSource;
class QScrollArea;
class QTimer;
class QVariantAnimation;

class AiComposerSlashMenuWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 42;
    static constexpr int headerHeight = 28;
    static constexpr int topPadding = 6;
    static constexpr int minListHeight = 120;
    static constexpr int maxListHeight = 320;
    static constexpr int nestedIndent = 22;
    static constexpr int searchDebounceMs = 250;
    static constexpr int scrollMs = 120;

    explicit AiComposerSlashMenuWidget(AiComposerSlashMenuSource* source = nullptr, QWidget* parent = nullptr);
    ~AiComposerSlashMenuWidget() override;

    // The bar's state: its trigger (none closes the menu), its quick rows and
    // its selected index.
    void setMenu(const std::optional<AiComposerSlashTrigger>& trigger, const QList<AiComposerSlashItem>& quickItems,
                 int selectedIndex);

    const QList<AiComposerSlashItem>& items() const { return m_items; }
    // The selected index clamped to the rows.
    int selectedIndex() const;
    QStringList sectionTitles() const;
    // item count × 42 + section count × 28 + 12, within 120..320.
    static int listHeightFor(int itemCount, int sectionCount);
    int listHeight() const;
    bool isScrollBarShown() const;
    static QString sectionTitle(AiComposerSlashCategory category);

    // Where row `index` and its controls lie, in the menu's coordinates
    // (empty when the row has no such control or lies out of view).
    QRect rowRect(int index) const;
    QRect pinRect(int index) const;
    QRect chevronRect(int index) const;
    const QSet<QString>& expandedProjectIds() const { return m_expanded; }
    const QList<ProjectModel>& mentionProjects() const { return m_mentionProjects; }
    bool isLoadingProjects() const { return m_loadingProjects; }
    bool isLoadingPaths() const { return m_loadingPaths; }
    // The text shown without rows ("Loading projects…" or "No matches").
    QString emptyText() const;

    // The projects whose download the menus started in this run of the program.
    static const QSet<QString>& prefetchedProjectIds();
    static void resetPrefetchedProjectIdsForTest();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

Q_SIGNALS:
    void itemChosen(const AiComposerSlashItem& item);
    void itemsChanged(const QList<AiComposerSlashItem>& items);
    void selectedIndexChanged(int index);

private:
    friend class AiComposerSlashMenuList;
    struct Row {
        int index = -1;  // -1: a section header
        int top = 0;
        AiComposerSlashCategory category = AiComposerSlashCategory::recent;
    };

    void open();
    void close();
    void rebuild();
    QList<AiComposerSlashItem> buildItems() const;
    void notifyItemsChangedIfNeeded(const QList<AiComposerSlashItem>& items);
    void scheduleScrollToSelected();
    void scrollToSelected();
    void refreshMentionProjects();
    QCoro::Task<void> fetchMentionProjects(quint64 generation);
    QCoro::Task<void> loadOtherProjectPaths();
    void toggleExpanded(const QString& projectId);
    void togglePinned(const QString& projectId);
    void syncExpandedFromQuery();
    QString projectPrefix() const;
    bool isExpanded(const AiComposerSlashItem& item) const;
    bool isNested(const AiComposerSlashItem& item) const;
    bool isExpandable(const AiComposerSlashItem& item) const;
    bool hasPin(const AiComposerSlashItem& item) const;
    std::optional<QString> openProjectId() const;

    AiComposerSlashMenuSource* m_source;
    std::optional<AiComposerSlashTrigger> m_trigger;
    QList<AiComposerSlashItem> m_quickItems;
    QList<AiComposerSlashItem> m_items;
    QList<AiComposerSlashItem> m_lastReported;
    bool m_reportedOnce = false;
    int m_selectedIndex = 0;
    QList<Row> m_rows;
    QHash<int, int> m_rowTops;
    QStringList m_sections;

    QList<ProjectModel> m_mentionProjects;
    QHash<QString, QStringList> m_otherPaths;
    QSet<QString> m_expanded;
    QStringList m_pinned;
    bool m_loadingProjects = false;
    bool m_loadingPaths = false;
    Generation m_generation;
    QTimer* m_searchDebounce;

    QScrollArea* m_scroll;
    class AiComposerSlashMenuList* m_list;
    QVariantAnimation* m_scrollAnimation;
};
