#pragma once
// The transcript of the selected chat: one row per display message, then the
// streaming row while the chat's turn is busy or finishing. Rows are built
// only within 1600 px of the viewport, and let go past 3200 px. When the
// list has no rows yet (a chat opens), those in view come at once and the
// others ahead of it a few at a time, each few after the view's next paint,
// so that the chat shows before a screen's worth more is made; a list that
// opens following its end is put at the end in that first layout, so the
// rows built are those painted; a build-ahead pass builds the rows nearest
// the view first. A list that scrolls builds the rows ahead as it goes, and
// asks its row factory to prepare the stored rows beyond them in the
// direction it moves (a few each layout, nearest first), so that they come
// at their real height when built. The rows let go are deleted a few each
// frame. The extent cache measures the built ones by key and estimates the
// rest, so the scroll range grows as rows are built and measured. A row is
// made once and updated in place; rows are touched only when the row count
// or the fingerprint changes, or the chat changes (which also clears the
// cache).
//
// The list is the follow's scroll position: it reports the user's wheel,
// drag and keys as scroll sessions and moves only when asked.

#include "model/message/message_model.h"
#include "services/ai/display/ai_chat_list_extent_cache.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_scroll_follow.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class AppTimer;
class AiMessageRowFactory;
class QVariantAnimation;

class AiChatMessageListWidget : public QAbstractScrollArea, public AiChatScrollPosition {
    Q_OBJECT
public:
    static constexpr int topPadding = 12;
    static constexpr int bottomPadding = 16;
    static constexpr int rowSpaceBelow = 24;
    static constexpr int userRowInset = 14;
    static constexpr int buildAhead = 1600;
    // Built rows beyond the build-ahead are kept this much further.
    static constexpr int keepMargin = 1600;
    // Rows out of view built by one build-ahead pass; more wait for the next.
    static constexpr int buildAheadChunk = 2;
    // A layout builds the rows out of view for up to this long (counted from
    // its start, the rows in view included); the rest wait for the
    // build-ahead pass after the paint. A fast scroll brings a few rows into
    // the build-ahead each frame, and building them all at once would hold
    // the frame that brings many.
    static constexpr std::chrono::milliseconds aheadBudget{4};
    // Rows not built yet that one layout asks the factory to prepare: those
    // within the keep margin beyond the view in the direction it last moved.
    static constexpr int prepareChunk = 6;
    // The rows let go are deleted at the end of a frame for up to this long,
    // at least one a frame; the rest wait for the next frame.
    static constexpr std::chrono::milliseconds deleteBudget{2};
    static constexpr std::chrono::milliseconds hoverUnlockDelay{120};
    static inline const QString streamingKey = QStringLiteral("streaming-message");
    static inline const QString messageIndexKeyPrefix = QStringLiteral("message-index-");
    static inline const QString hiddenDeliveryErrorKeyPrefix = QStringLiteral("hidden-delivery-error-");

    struct Row {
        MessageModel message;
        // Its text is only a delivery error: it takes no space.
        bool hiddenDeliveryError = false;
    };

    explicit AiChatMessageListWidget(AiMessageRowFactory& factory, QWidget* parent = nullptr);
    ~AiChatMessageListWidget() override;

    // Where user scrolls and content metrics changes are reported.
    void setFollow(AiChatScrollFollow* follow) { m_follow = follow; }
    // The rows of `chatId`; `messageCount` is the count the panel watched
    // (positions past the rows given are estimated only).
    void setRows(const std::optional<QString>& chatId, const QList<Row>& rows, int messageCount, bool streamingRow);
    // The visible streaming message changed.
    void refreshStreamingRow();
    // A row changed its layout at the user's request.
    void noteUserLayoutChange()
    {
        if (m_follow)
            m_follow->breakStickToBottomFromUserScroll();
    }
    // Animated scrolls jump at once (tests, reduced motion).
    void setInstantAnimations(bool instant) { m_instantAnimations = instant; }

    int childCount() const { return m_messageCount + (m_streamingRow ? 1 : 0); }
    QString keyForIndex(int index) const;
    const AiChatListExtentCache& extentCache() const { return m_cache; }
    // Built rows, by cache key; each is a frame whose object name is its row key.
    QWidget* builtRow(const QString& key) const;
    QStringList builtKeys() const;
    bool isHoverLocked() const { return m_hoverLocked; }
    bool isAnimating() const;

    // --- AiChatScrollPosition ---
    bool hasExtents() const override { return m_laidOut; }
    double offset() const override;
    double maxExtent() const override;
    void jumpTo(double offset) override;
    void animateTo(double target, std::chrono::milliseconds duration, std::function<void()> done) override;
    bool userScrollsTowardsEarlier() const override { return m_sliderDown && m_dragTowardsEarlier; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BuiltRow {
        QWidget* frame = nullptr;
        // Its position in the list (kept current when the rows change).
        int index = -1;
        QWidget* content = nullptr;
        bool hidden = false;
        // The last measure, at that width; below 0 when it is to be taken anew.
        int measuredWidth = -1;
        int measuredHeight = -1;
    };
    // `userScroll`: the layout follows a move of the view that is not the
    // follow's own.
    void relayout(bool userScroll = false);
    // The row at the top of the view and its distance from the view's top,
    // by key: rows that come or go above it keep it in place.
    void keepTopRowAnchored();
    void scheduleRelayout();
    // The rows within the build-ahead but out of view, a few of them built
    // after the view's next paint.
    void scheduleBuildAhead();
    BuiltRow buildRow(int index);
    // A row let go by a layout: hidden at once, deleted after the frame.
    void retireRow(QWidget* frame);
    void deleteRetiredRows();
    void updateBuiltRow(const QString& key, int index);
    // Asks the factory to prepare the stored rows not built yet from `from`
    // on, towards `to` (either way), a few not asked before.
    void prepareRowsAhead(int from, int to);
    int measure(BuiltRow& row, int width) const;
    void stopAnimation();
    void lockHoverForScroll();
    void scheduleHoverUnlock();
    void setHoverLocked(bool locked);
    void onValueChanged();

    AiMessageRowFactory& m_factory;
    QPointer<AiChatScrollFollow> m_follow;
    std::optional<QString> m_chatId;
    QList<Row> m_rows;
    // Each position's key, the position of each key, and the height the cache
    // holds for each position (none where unmeasured): a layout reads them by
    // position without looking up a key per row.
    QStringList m_keys;
    QHash<QString, int> m_indexOfKey;
    QList<std::optional<double>> m_extents;
    std::optional<std::pair<QString, double>> m_anchorKey;
    int m_messageCount = 0;
    bool m_streamingRow = false;
    QString m_fingerprint;
    AiChatListExtentCache m_cache;
    QHash<QString, BuiltRow> m_built;
    // Rows let go, hidden and out of m_built, that wait for the ends of frames
    // to be deleted, the oldest first; a row that comes back meanwhile is
    // built anew.
    QList<QWidget*> m_retired;
    // The rows of the chat the factory was asked to prepare, by key.
    QSet<QString> m_prepared;
    // Where the last layout left the view, and which way the view moved
    // between layouts last (below 0 towards earlier rows, 0 not yet).
    int m_lastLayoutValue = 0;
    int m_scrollDirection = 0;
    QList<double> m_tops;
    // Each position's height in the last layout, valid until the rows change;
    // the positions whose height there was a built row's measure; the first
    // position whose top is to be summed anew.
    QList<double> m_heights;
    bool m_heightsValid = false;
    QList<int> m_measuredPositions;
    int m_topsStaleFrom = 0;
    double m_contentHeight = 0;
    double m_maxExtent = 0;
    bool m_laidOut = false;
    bool m_relayoutQueued = false;
    // A build-ahead waits for the view's next paint; posted once it came.
    bool m_buildAheadQueued = false;
    bool m_buildAheadPosted = false;
    // This layout builds the rows ahead of the view too.
    bool m_buildingAhead = false;
    bool m_inRelayout = false;
    bool m_correcting = false;
    // The bar has a range to scroll (the scroll area shows it).
    bool m_barNeeded = false;
    bool m_sliderDown = false;
    bool m_dragTowardsEarlier = false;
    int m_lastSliderValue = 0;
    bool m_instantAnimations = false;
    QPointer<QVariantAnimation> m_animation;
    std::function<void()> m_animationDone;
    bool m_hoverLocked = false;
    QWidget* m_hoverShield = nullptr;
    std::unique_ptr<AppTimer> m_hoverUnlockTimer;
};
