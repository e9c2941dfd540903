#pragma once
// The row of open-file tabs under the editor's header: one tab per open path
// in the session's order; a click selects, the close button closes, a drag
// reorders. A tab whose file has unsaved edits shows a dot in place of its
// close button until the file is written. After the selection changes or tabs come and go (not after a
// reorder), the strip scrolls the selected tab into view once the next frame
// has laid it out, trying once per frame for at most 17 frames.

#include "infra/async/generation.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class IdeReorderableHorizontalStrip;
class QLabel;
class QPropertyAnimation;
class QToolButton;

struct IdeExternalTabChrome {
    static QColor background(bool hovered, bool selected);
};

struct OpenFileTabLabel {
    QString text;
    QString iconName; // replaces the file-type icon when set
};

class OpenFileTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;
    static constexpr int maxLabelWidth = 140;

    OpenFileTab(const OpenFileTabLabel& label, bool external, bool selected, std::function<void()> onTap,
                std::function<void()> onClose, QWidget* parent = nullptr);

    QString labelText() const { return m_label; }
    bool isSelected() const { return m_selected; }
    QToolButton* closeButton() const { return m_close; }
    void setShowsUnsaved(bool unsaved);
    bool showsUnsaved() const { return m_unsaved; }
    // A short mark after the label ("Changed on disk", "Not saved") in the
    // danger colour, with `detail` as its tooltip; an empty mark shows none.
    void setNote(const QString& mark, const QString& detail);
    QString noteText() const;
    QString noteDetail() const;
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    bool m_external;
    bool m_selected;
    bool m_hovered = false;
    bool m_unsaved = false;
    std::function<void()> m_onTap;
    QLabel* m_note;
    QToolButton* m_close;
};

// What a tab says about a file whose edit is not on disk.
struct OpenFileTabNote {
    QString mark;
    QString detail;
    bool operator==(const OpenFileTabNote&) const = default;
};

class OpenFileTabStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 36;
    static constexpr int maxRevealAttempts = 17;
    static constexpr int revealDurationMs = 280;
    static constexpr double revealMargin = 6.0;

    struct Actions {
        std::function<void(const QString& path)> select;
        std::function<void(const QString& path)> close;
        std::function<void(int oldIndex, int newIndex)> reorder;
    };

    explicit OpenFileTabStrip(Actions actions, QWidget* parent = nullptr);
    ~OpenFileTabStrip() override;

    void setTabs(const QStringList& paths, const std::optional<QString>& selectedPath);
    // The paths with unsaved edits (the session's dirty paths).
    void setUnsavedPaths(const QStringList& paths);
    // The marks of files whose save failed or waits for a choice, by path.
    void setNotes(const QHash<QString, OpenFileTabNote>& notes);

    // The label of every path, in order.
    static QList<OpenFileTabLabel> tabLabels(const QStringList& paths);

    IdeReorderableHorizontalStrip* strip() const { return m_strip; }
    OpenFileTab* tabFor(const QString& path) const;
    bool tabNeedsScrollToReveal(const QWidget* tab) const;
    // Attempts made by the reveal scheduled last; -1 when none was scheduled.
    int revealAttempts() const { return m_revealAttempts; }
    QPropertyAnimation* revealAnimation() const { return m_animation; }

private:
    void rebuild();
    void scheduleScrollToSelectedTab(int attempt = 0);
    // False when the selected tab is not laid out yet.
    bool scrollToSelectedTab();

    Actions m_actions;
    IdeReorderableHorizontalStrip* m_strip;
    QPropertyAnimation* m_animation;
    QStringList m_paths;
    std::optional<QString> m_selected;
    QSet<QString> m_unsaved; // normalised
    QHash<QString, OpenFileTabNote> m_notes; // by normalised path
    std::map<QString, QPointer<OpenFileTab>> m_anchors; // by normalised path
    bool m_hasShownTabs = false;
    int m_revealAttempts = -1;
    Generation m_revealGeneration;
};
