// Its own program: the application's session made here must not carry this
// program's clock into the editor host tests.
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/scrivel/controller.h"
#include "support/coro_test.h"
#include "support/fake_ask_ai_assistant.h"
#include "support/fake_clock.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

LspErrors popupDiagnosticAt(int line, int severity, const QString& message)
{
    LspErrors diagnostic;
    diagnostic.severity = severity;
    diagnostic.message = message;
    diagnostic.range = QVariantMap{{"start", QVariantMap{{"line", line}, {"character", 0}}}};
    return diagnostic;
}

// A missing popup and a missing label both give an empty string, so the caller's comparison fails
// instead of dereferencing null.
QString labelText(QWidget* popup, const char* name)
{
    auto* label = popup ? popup->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

// ASSERT_NE returns from this helper alone, so the calling test carries on after a missing target.
// The popup itself must not be null.
void tap(QWidget* popup, const char* name)
{
    QWidget* target = popup->findChild<QWidget*>(name);
    ASSERT_NE(target, nullptr) << name;
    // QTest::mouseClick delivers to the widget it is given and does not look for a child under the
    // point, so an ink well inside the target has to be clicked directly. findChild does not
    // consider the target itself, hence the fallback.
    QWidget* well = target->findChild<OrvaneInkWell*>();
    QTest::mouseClick(well ? well : target, Qt::LeftButton);
}

// A window with the ruler along its right edge over a six-line file.
struct RulerWindow {
    // The controller needs the editor core.
    bool coreStarted = (OrvaneScrivEditorWidget::ensureEditorCore(), true);
    QWidget window;
    // Members are initialised in declaration order, so this must stay below coreStarted for the
    // editor core to be running when the controller is built.
    ScrivelController controller;
    // The window is its Qt parent and deletes it, so the fixture has no delete of its own.
    ScrivDiagnosticOverviewRuler* ruler;

    RulerWindow()
    {
        controller.setText("l1\nl2\nl3\nl4\nl5\nl6");
        controller.language().setDiagnostics({popupDiagnosticAt(1, 1, "Undefined name 'x'."), popupDiagnosticAt(4, 2, "Unused.")});
        ruler = new ScrivDiagnosticOverviewRuler(&controller, nullptr, editorAppControllers(), &window);
        ruler->setRelativePath("lib/main.dart");
        window.resize(900, 600);
        ruler->setGeometry(900 - ScrivDiagnosticOverviewRuler::rulerWidth, 0, ScrivDiagnosticOverviewRuler::rulerWidth, 600);
        // The ruler has to be shown and laid out before a test starts, because a ruler that is not
        // laid out leaves a pending popup in the session.
        window.show();
        drainEvents();
    }
};

} // namespace

TEST(ScrivDiagnosticOverviewRuler, AMarkOpensOnePopupThatCopiesAndClosesAndAsksTheAssistant)
{
    RulerWindow fixture;
    ScrivDiagnosticOverviewRuler& ruler = *fixture.ruler;
    ruler.openMark(ruler.marks()[0]);
    QWidget* first = ruler.popup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(labelText(first, "diagnosticPopupTitle"), "main.dart:2");
    EXPECT_EQ(labelText(first, "diagnosticPopupMessage"), "Undefined name 'x'.");
    EXPECT_TRUE(fixture.window.rect().contains(first->findChild<QWidget*>("diagnosticAskAiPopup")->geometry()));

    // At most one popup: the next mark replaces it.
    ruler.openMark(ruler.marks()[1]);
    QWidget* second = ruler.popup();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(labelText(second, "diagnosticPopupTitle"), "main.dart:5");

    tap(second, "diagnosticCopyButton");
    // The copied text carries the whole relative path, whereas the title shows the file name
    // alone.
    EXPECT_EQ(QApplication::clipboard()->text(), "lib/main.dart:5\nUnused.");
    tap(second, "diagnosticCloseButton");
    EXPECT_EQ(ruler.popup(), nullptr);

    // A tap outside the popup closes it.
    ruler.openMark(ruler.marks()[0]);
    ASSERT_NE(ruler.popup(), nullptr);
    // The point is in the popup's own coordinates: near the bottom left of a 900 by 600 window, at
    // the far side from the ruler.
    QTest::mouseClick(ruler.popup(), Qt::LeftButton, {}, QPoint(5, 590));
    EXPECT_EQ(ruler.popup(), nullptr);

    // Asking the assistant closes the popup and opens the assistant panel.
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    // The panel is collapsed first, so finding it open at the end is the effect of asking and not
    // a leftover state.
    if (!session.aiPanelCollapsed())
        session.toggleAiPanelCollapsed();
    ruler.openMark(ruler.marks()[0]);
    tap(ruler.popup(), "askAiFixButton");
    drainEvents();
    EXPECT_EQ(ruler.popup(), nullptr);
    EXPECT_FALSE(session.aiPanelCollapsed());
}

TEST(ScrivDiagnosticOverviewRuler, TheSessionsPendingPopupOpensOnItsOwnFileOnly)
{
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    RulerWindow fixture;
    ScrivDiagnosticOverviewRuler& ruler = *fixture.ruler;

    session.openFileAtLine("lib/other.dart", 2, 1, PendingDiagnosticPopup{"lib/other.dart", 2, "Elsewhere.", true});
    drainEvents();
    EXPECT_EQ(ruler.popup(), nullptr);
    EXPECT_TRUE(session.pendingDiagnosticPopup().has_value()); // stays for its own editor

    session.openFileAtLine("lib/main.dart", 4, 1, PendingDiagnosticPopup{"lib/main.dart", 4, "Type mismatch.", false});
    drainEvents();
    ASSERT_NE(ruler.popup(), nullptr);
    EXPECT_EQ(labelText(ruler.popup(), "diagnosticPopupTitle"), "main.dart:4");
    EXPECT_EQ(labelText(ruler.popup(), "diagnosticPopupMessage"), "Type mismatch.");
    EXPECT_FALSE(session.pendingDiagnosticPopup().has_value());

    // A ruler not laid out keeps the request in the session.
    ScrivDiagnosticOverviewRuler hidden(&fixture.controller, nullptr, editorAppControllers());
    hidden.setRelativePath("lib/main.dart");
    // The laid-out ruler is moved to another file first. Left on main.dart it would take the
    // request, and the check on the hidden ruler would prove nothing.
    fixture.ruler->setRelativePath("lib/elsewhere.dart");
    session.openFileAtLine("lib/main.dart", 2, 1, PendingDiagnosticPopup{"lib/main.dart", 2, "Later.", true});
    drainEvents();
    EXPECT_EQ(hidden.popup(), nullptr);
    EXPECT_TRUE(session.pendingDiagnosticPopup().has_value());

    // The loop walks a copy, because closing a file changes the session's own list. The session
    // belongs to the application and outlives this test, so open files and the pending request are
    // cleared here.
    for (const QString& path : QStringList(session.openFilePaths()))
        session.closeFile(path);
    runTask(session.resetEditorState());
    drainEvents();
}

TEST(ScrivDiagnosticOverviewRuler, AskingTheAssistantSendsRedactedCodeAndSaysWhenItCannot)
{
    RulerWindow fixture;
    fixture.controller.setText("l1\n  token: 'sk-live-1234567890',\nl3");
    auto assistant = std::make_shared<FakeAskAiAssistant>();
    fixture.ruler->setAskAiAssistant(assistant);

    fixture.ruler->askAiToFix(true, 2, "Unused variable.");
    drainEvents();
    ASSERT_EQ(assistant->prompts.size(), 1);
    EXPECT_EQ(assistant->titles, QStringList{"Fix error in main.dart"});
    // The key stays readable and its value is replaced, so the assistant still sees which setting
    // the line is about.
    EXPECT_TRUE(assistant->prompts[0].contains("token: [redacted]"));
    EXPECT_FALSE(assistant->prompts[0].contains("sk-live-1234567890"));
    EXPECT_TRUE(assistant->notices.isEmpty());

    // While the chats load no chat is made: the user is told, nothing is sent.
    assistant->chat.reset();
    fixture.ruler->askAiToFix(true, 2, "Unused variable.");
    drainEvents();
    // The count is still 1 from the first request, which shows that nothing was sent this time.
    EXPECT_EQ(assistant->prompts.size(), 1);
    ASSERT_EQ(assistant->notices.size(), 1);
    EXPECT_TRUE(assistant->notices[0].contains("still loading"));

    // A refused send shows its reason.
    assistant->chat = "chat-2";
    assistant->sendError = "This project is view-only.";
    fixture.ruler->askAiToFix(false, 2, "Unused variable.");
    drainEvents();
    // Index 0 holds the earlier loading notice. value(1) gives an empty string when there is no
    // second notice, so the check fails instead of reading out of range.
    EXPECT_EQ(assistant->notices.value(1), "This project is view-only.");
}
