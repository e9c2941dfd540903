#pragma once
// The create-project screen ("/CreateProjectView"): "Details" (name,
// description, icon, advanced options, stack catalogue and stack details),
// "Setup" (preview runtimes, provisioning, opening, cancelling) and, for
// types that need it, "Firebase". What it shows follows the state object
// alone; its controls call the state's operations.

#include "view/create_project_view/create_project_view_state.h"

#include <QWidget>

class CreateProjectStepRailWidget;
class GuardedElevatedButton;
class OrvaneTextField;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The two panels of the "Details" step: side by side from 640 px, else one
// above the other (6 : 5 of the height).
class CreateProjectBasicsPanels : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideBySideMinWidth = 640;
    static constexpr int gap = 16;
    static bool sideBySide(int width) { return width >= sideBySideMinWidth; }

    CreateProjectBasicsPanels(QWidget* details, QWidget* parent = nullptr);
    void setStackPanel(QWidget* panel);
    QWidget* details() const { return m_details; }
    QWidget* stackPanel() const { return m_stack; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* m_details;
    QWidget* m_stack = nullptr;
};

class CreateProjectView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentMaxWidth = 920;
    static inline const QString overflowHint = QStringLiteral("Scroll for Web and other stacks");
    // A runtime row the failed setup run never reached.
    static inline const QString notRunText = QStringLiteral("Not run");

    explicit CreateProjectView(std::optional<CreateProjectResumeArgs> resume = std::nullopt,
                               std::optional<CreateProjectViewState::Neighbours> neighbours = std::nullopt,
                               QWidget* parent = nullptr);
    ~CreateProjectView() override;
    // The route's builder: a resume when the arguments are CreateProjectResumeArgs.
    static CreateProjectView* create(const QVariant& arguments);

    CreateProjectViewState& state() { return *m_state; }
    CreateProjectStepRailWidget* rail() const { return m_rail; }
    OrvaneTextField* nameField() const { return m_name; }
    GuardedElevatedButton* continueButton() const { return m_continue; }
    QPushButton* openExistingButton() const { return m_openExisting; }
    CreateProjectBasicsPanels* basicsPanels() const { return m_panels; }
    QWidget* currentBody() const;
    // The texts of the body now shown (for checks and screenshots).
    QStringList visibleTexts() const;
    // The line under the ring while the preview runtimes are set up. The ring
    // shows the setup's one percentage, so the line says what is being done
    // (the runtimes' detail) rather than a second, different percentage.
    static QString runtimeStatusLine(const std::optional<OrvaneRuntimeBootstrapState>& runtime, const QString& detail);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildFrame();
    QWidget* buildBasicsStep();
    void refresh();
    void refreshBasics();
    void rebuildSetup();
    void rebuildFirebase();
    QPushButton* stopButton(std::function<void()> action, bool disabled);
    // What is missing and what the user can do, under the runtimes' table.
    QWidget* runtimeFailureNote(const RuntimeFailureAdvice& failure);

    CreateProjectViewState* m_state = nullptr;
    QStackedWidget* m_topBar = nullptr;
    CreateProjectStepRailWidget* m_rail = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_basics = nullptr;
    QWidget* m_setup = nullptr;
    QWidget* m_firebase = nullptr;
    CreateProjectBasicsPanels* m_panels = nullptr;
    OrvaneTextField* m_name = nullptr;
    OrvaneTextField* m_description = nullptr;
    OrvaneTextField* m_bundleId = nullptr;
    OrvaneTextField* m_website = nullptr;
    QPushButton* m_advancedToggle = nullptr;
    QWidget* m_iconHost = nullptr;
    QWidget* m_gridHost = nullptr;
    QWidget* m_overflow = nullptr;
    QPushButton* m_openExisting = nullptr;
    GuardedElevatedButton* m_continue = nullptr;
    QString m_shownTypeId;
    std::optional<QString> m_shownIcon;
};
