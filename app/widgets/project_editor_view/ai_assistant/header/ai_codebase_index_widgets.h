#pragma once
// The codebase index as the chat header shows it: a small ring with the
// index's completion, and the panel it opens (state in detail, Sync, Delete
// Index and the two index preferences).

#include "infra/theme_helper/palette_color.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_source.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;

// The first row of the header's panels (this one and the context usage's): the
// panel's title and a close button that calls `onClose` (when set).
QHBoxLayout* aiHeaderPanelTitleRow(const QString& title, std::function<void()> onClose, QWidget* parent);

namespace AiCodebaseIndexTexts {
// Success at 100 % or more; else warning while indexing, error in the error
// phase, dimmed otherwise.
PaletteColor stateColor(CodebaseIndexPhase phase, int percent);
QString readyLabel(int files, int symbols);
QString formatSynced(const QDateTime& lastSync, const QDateTime& now);
QString statusLine(const AiCodebaseIndexState& state);
} // namespace AiCodebaseIndexTexts

class AiCodebaseIndexChip : public QWidget {
    Q_OBJECT
public:
    explicit AiCodebaseIndexChip(AiCodebaseIndexSource& source, QWidget* parent = nullptr);
    QString text() const;
    QCoro::Task<void> openPanel();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    AiCodebaseIndexSource& m_source;
    AiCodebaseIndexState m_state;
};

class AiCodebaseIndexPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    AiCodebaseIndexPanel(AiCodebaseIndexSource& source, std::function<void()> onClose, QWidget* parent = nullptr);
    QWidget* syncButton() const { return m_sync; }
    QWidget* deleteButton() const { return m_delete; }
    QStringList texts() const;

private:
    void rebuild();
    AiCodebaseIndexSource& m_source;
    std::function<void()> m_onClose;
    QWidget* m_content = nullptr;
    QWidget* m_sync = nullptr;
    QWidget* m_delete = nullptr;
};
