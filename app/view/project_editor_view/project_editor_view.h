#pragma once
// The project editor screen. It owns the widths that every split of the
// screen shares, so they outlive each rebuild of the shell and each change
// of zone order while the screen is open. Until the editor screen's own
// bootstrap and mode bar land, the screen is the shell inside its margins.

#include <QWidget>

#include <memory>

class IdeSessionSplitLayout;
class ProjectEditorShellWidget;

class ProjectEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 8;

    explicit ProjectEditorView(QWidget* parent = nullptr);
    ~ProjectEditorView() override;
    static ProjectEditorView* create();

    ProjectEditorShellWidget* shell() const { return m_shell; }
    IdeSessionSplitLayout& splitLayout() const { return *m_splitLayout; }

private:
    std::unique_ptr<IdeSessionSplitLayout> m_splitLayout;
    ProjectEditorShellWidget* m_shell;
};
