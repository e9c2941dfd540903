#pragma once
// The prompts queued behind the selected chat's running turn, above the
// composer toolbar: a header ("n queued", a chevron that collapses the list,
// "Clear all") and, while expanded, the rows at most 220 px high (the list
// scrolls beyond that), 6 px apart. A row is dragged by its handle to reorder
// the queue; under the mouse it offers Send now, Edit in composer and Remove.
// Nothing shows (and no space is taken) while the queue is empty.
//
// The widget keeps only its own view state: expanded (initially) and the id
// of the row under the mouse. The queue and its actions are the assistant's.

#include "services/ai/composer/ai_prompt_queue_store.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AiPromptQueueAssistant;
class AiPromptQueueRow;
class QLabel;
class QPushButton;
class QScrollArea;

// The rows, placed by hand so a dragged row can follow the mouse.
class AiPromptQueueList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowSpacing = 6;

    explicit AiPromptQueueList(QWidget* parent = nullptr);

    void setRows(const QList<AiPromptQueueRow*>& rows);
    const QList<AiPromptQueueRow*>& rows() const { return m_rows; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // The drag of one row by its handle; `dy` is the mouse's travel since the press.
    void beginDrag(AiPromptQueueRow* row);
    void dragTo(int dy);
    void endDrag();
    bool isDragging() const { return m_dragged != nullptr; }

Q_SIGNALS:
    // Indexes as a reorderable list reports them (see AiPromptQueueAssistant).
    void reordered(int oldIndex, int newIndex);
    void widthChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int rowTop(int index) const;

    QList<AiPromptQueueRow*> m_rows;
    AiPromptQueueRow* m_dragged = nullptr;
    int m_dragIndex = -1;
    int m_dragOffset = 0;
};

class AiPromptQueueWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxListHeight = 220;
    // Space kept under the box, above the toolbar.
    static constexpr int gapBelow = 6;

    explicit AiPromptQueueWidget(AiPromptQueueAssistant& assistant, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    const std::optional<QString>& hoveredId() const { return m_hoveredId; }
    void setHoveredId(const std::optional<QString>& id);
    QString headerText() const;
    QList<AiPromptQueueRow*> rows() const;
    AiPromptQueueList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* clearButton() const { return m_clear; }
    // Reads the queue again (also after every change the assistant reports).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class AiPromptQueueRow;
    void rebuildRows();
    void updateListHeight();
    void sendNow(const QString& itemId);
    QCoro::Task<void> sendNowAndTell(QString itemId);

    AiPromptQueueAssistant& m_assistant;
    QList<AiPromptQueueItem> m_items;
    std::optional<QString> m_editingId;
    bool m_expanded = true;
    std::optional<QString> m_hoveredId;
    QWidget* m_header;
    QLabel* m_chevron;
    QLabel* m_count;
    QPushButton* m_clear;
    QScrollArea* m_scroll;
    AiPromptQueueList* m_list;
};

// One queued prompt: handle, number badge, content and, under the mouse, its actions.
class AiPromptQueueRow : public QWidget {
    Q_OBJECT
public:
    AiPromptQueueRow(AiPromptQueueWidget& queue, const AiPromptQueueItem& item, int index, bool editing,
                     QWidget* parent = nullptr);

    const QString& itemId() const { return m_item.id; }
    int index() const { return m_index; }
    bool isEditing() const { return m_editing; }
    bool actionsShown() const;
    QWidget* dragHandle() const { return m_handle; }
    QWidget* actionButton(const QString& tooltip) const;
    // The text as shown: at most four lines, the last one elided.
    QString shownText() const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    void setLifted(bool lifted);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AiPromptQueueWidget& m_queue;
    AiPromptQueueItem m_item;
    int m_index;
    bool m_editing;
    bool m_lifted = false;
    QWidget* m_handle;
    QWidget* m_actions;
    class AiQueueRowText* m_text = nullptr;
};
