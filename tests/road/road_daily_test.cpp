// A day's keys in a web project, as one scripted run through the real
// window with the real TypeScript language server: a completion accepted
// with Enter after a typed prefix, the hover card showing a type, a quick
// fix applied from Ctrl+., F12 going to a definition in another file, a fold
// collapsed and expanded from the gutter, find in files finding a text in
// three files and opening a hit, the command palette running a command by
// its typed name, the terminal running `node --version`, an input
// method's composition typing a word that is not ASCII, and Enter after a
// call with a digit breaking the line, with a string typed whole after it.
//
// Everything happens through keys and clicks delivered to the widgets (and
// the input method's events to the editor); the screens' own objects are
// only read. Every failure names its step.

#include "road_fixture.h"
#include "road_walk.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_widget.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_panel_widget.h"
#include "widgets/project_editor_view/find_in_files/find_match_preview_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scrivel_popup_cards.h"
#include "widgets/scrivel/scrivel_popup_list.h"
#include "widgets/scrivel/scroll_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using road::press;
using road::readText;
using road::shownTexts;
using namespace std::chrono_literals;

// Paths are relative to the project's root with forward slashes. The steps compare them for
// equality with walk.editorPath(), relativePath() and the paths of find results, so a leading "./"
// or another spelling would make those waits run out.
const QString page = QStringLiteral("app/page.tsx");
const QString layout = QStringLiteral("app/layout.tsx");
const QString motionRoot = QStringLiteral("components/MotionRoot.tsx");
const QString motion = QStringLiteral("lib/motion.ts");
// Generous for a language server's answer on a busy machine.
constexpr int answerLimitMs = 120000;
// How long a user waits for an answer before asking again.
constexpr int retryMs = 5000;

// The helpers look the editor up through walk at each call, so after a step opens another file
// they speak of the editor shown then. Apart from view() and control(), those that touch the
// editor need a file already open.
class DailyRoad : public road::RoadFixture {
protected:
    // The condition is polled until it holds or limitMs runs out, and the result says which. Some
    // conditions also press keys or move the pointer when an answer is slow, so they must bear
    // being run many times.
    bool waitFor(const std::function<bool()>& condition, int limitMs = road::stepLimitMs)
    {
        return walk.waitFor(condition, true, limitMs);
    }
    ProjectEditorView* view() const { return walk.top<ProjectEditorView>(); }
    Scrivel* control() const { return walk.editor() ? walk.editor()->control() : nullptr; }
    // No null check here, unlike control(): calling it before a file is open dereferences a null
    // editor.
    ScrivelController& editorController() const { return *walk.editor()->controller(); }
    QString projectFile(const QString& path) const
    {
        return QDir(appContainer().read(ideSessionController).lastExportPath().value_or(QString())).filePath(path);
    }
    // The index counts from 0, so line(1) is the second line of the file.
    QString line(qint64 index) const { return editorController().document().getLineText(index); }
    // The caret's line; a selection the editor has not yet moved into a new
    // file's text reads as the last line.
    QString caretLine() const
    {
        // Both ends are allowed: an offset equal to the length is the place after the last
        // character. In a text of 300 characters a stale offset of 500 reads as 300.
        const qint64 caret = std::clamp<qint64>(editorController().selection().extentOffset.value(), 0, editorController().document().length());
        return line(editorController().document().getLineAtOffset(ScalarOffset(caret)));
    }

    // The window active and the editor focused, as after a click into it.
    void focusEditor()
    {
        QApplication::setActiveWindow(&window);
        control()->setFocus();
        // Pending events are handled first, so that the focus asked for above can arrive before
        // hasFocus() is tested.
        QCoreApplication::processEvents();
        // This click also moves the caret, to the text near the top of the viewport. Steps that
        // need a certain place therefore set the caret after focusEditor(), not before.
        if (!control()->hasFocus()) // a click into the text, as the user would
            clickViewport(QPointF(control()->viewport()->width() / 2.0, 4));
    }
    // Starts with "; " because it is appended to a failure message. The chain runs from the
    // focused widget up through its parents as class:objectName, and stays empty when nothing has
    // the focus.
    std::string focusReport() const
    {
        QWidget* focus = QApplication::focusWidget();
        std::string chain;
        for (QObject* at = focus; at; at = at->parent())
            chain += std::string(" < ") + at->metaObject()->className() + ":" + at->objectName().toStdString();
        return std::string("; focus on ") + (focus ? focus->metaObject()->className() : "nothing") + chain +
               (control()->imeConnection() ? ", input method connected" : ", no input method connection");
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(control(), Qt::Key(k), modifiers); }
    // QTest turns each character into Latin-1 before making a key of it, so this serves plain code
    // only. The Japanese word in step 10 has to come through input method events instead.
    void type(const QString& text) { QTest::keyClicks(control(), text); }
    // The caret moved with the keys to a column of a line (lines without indentation).
    void caretTo(int lineIndex, int column)
    {
        // Escape first, so that an open list is closed and the arrow keys below move the caret
        // instead of the list's selection.
        key(Qt::Key_Escape);
        key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < lineIndex; ++i)
            key(Qt::Key_Down);
        // Down may arrive at any column, so Home sets column 0 before the Rights are counted.
        // caretTo(1, 9) is one Down, Home and nine Rights.
        key(Qt::Key_Home);
        for (int i = 0; i < column; ++i)
            key(Qt::Key_Right);
    }
    // Where the caret is drawn, in the viewport's coordinates: the middle of its line.
    QPointF caretPoint() const
    {
        return control()->notifiers().caretOffsetNotifier.value() + QPointF(0, ScrivelParagraph::defaultLineHeight / 2);
    }
    // The event goes straight to the viewport, in the viewport's own coordinates, and is handled
    // before the call returns. As Qt has it, the held buttons include the pressed one on a press,
    // but no longer on its release; a plain move holds none.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
    {
        QWidget* target = control()->viewport();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // Press and release fall on the same point, so the pair is a click and not a drag.
    void clickViewport(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    // No list and an empty list look the same here. Where the difference matters, as in step 11,
    // the optional itself is read.
    QStringList suggestions() const { return editorController().language().suggestions().value_or(QStringList()); }
    // One title for each action, in the notifier's order, so an index from
    // selectedCodeActionIndex() can be used on this list. An action without a title still takes
    // its place, as an empty string.
    QStringList actionTitles() const
    {
        QStringList titles;
        for (const QVariant& action : control()->codeActionsNotifier().value().value_or(QVariantList()))
            titles << action.toMap().value(QStringLiteral("title")).toString();
        return titles;
    }
    // The editor's diagnostics as the server sent them, for failure messages.
    QString diagnostics() const
    {
        QStringList lines;
        for (const LspErrors& each : editorController().language().diagnostics())
            lines << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(each.toJson())).toJson(QJsonDocument::Compact));
        return lines.join(u'\n');
    }
    // Compares the whole file on disk with the whole text of the current editor, so path must be
    // the file open there. The steps press no save key; they wait on this until the editor's own
    // saving has caught up.
    bool saved(const QString& path) const { return readText(projectFile(path)) == walk.editor()->text(); }

};

// The steps build on each other. Steps 3 and 4 use the line typed in step 2, step 6 folds the file
// that step 5 opened, and steps 8 and 10 edit the page that step 7 brought back. A failed ASSERT
// therefore ends the whole run, while a failed EXPECT lets the later steps go on.
TEST_F(DailyRoad, TheDaysKeysInAWebProject)
{
    // Without a buffer, the step names printed below reach the output even when the process dies
    // in the middle of a step.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ASSERT_TRUE(road::placeLanguageServers(QStringLiteral(ORVANE_ROAD_LANGSERVERS)))
        << "no language servers in " << ORVANE_ROAD_LANGSERVERS << " (./dev installs them)";

    {
        // The trace is added to each failure reported inside these braces, which is why every step
        // has a block of its own.
        SCOPED_TRACE("step 1: sign-in, a new web project, app/page.tsx open");
        std::printf("-- %s\n", "step 1: sign-in, a new web project, app/page.tsx open"); // an exception shows no trace
        // The walk's calls return what went wrong as text and nothing when they succeed, so a
        // failing ASSERT_EQ prints the reason.
        ASSERT_EQ(walk.start(), QString());
        ASSERT_EQ(walk.signInNewUser(QStringLiteral("ada@daily.example"), QStringLiteral("Ada Lovelace")), QString());
        ASSERT_EQ(walk.createWebProject(QStringLiteral("Daily Keys")), QString());
        ASSERT_EQ(walk.openFromExplorer(page), QString());
    }

    // Declared outside the blocks because steps 2 to 4 share it. With 40 lines, the empty last one
    // included, it is 39.
    const qint64 widthLine = editorController().document().lineCount() - 1; // the empty line after the last newline
    {
        SCOPED_TRACE("step 2: a typed prefix, the server's completion list, Enter accepts");
        std::printf("-- %s\n", "step 2: a typed prefix, the server's completion list, Enter accepts"); // an exception shows no trace
        focusEditor();
        key(Qt::Key_End, Qt::ControlModifier);
        // The statement must start at column 0 of an empty line: the exact comparisons below and
        // the columns used in steps 3 and 4 count from there.
        ASSERT_TRUE(line(widthLine).isEmpty()) << "the page does not end with a newline: " << line(widthLine).toStdString();
        // The completions come from the server, so typing waits until the editor is attached to
        // it.
        ASSERT_TRUE(waitFor([&] { return walk.editor()->holdsLspAttachment(); }, answerLimitMs))
            << "the file has no language server";
        type(QStringLiteral("const roadWidth = Math.ma"));
        ASSERT_EQ(line(widthLine), QStringLiteral("const roadWidth = Math.ma"));
        // The language server may still be loading the project; while no
        // list with max shows, Escape and Ctrl+Space ask again at the caret,
        // as a user would, now and then. Once the list shows, the first Enter
        // accepts.
        const QString typed = QStringLiteral("const roadWidth = Math.ma");
        // Only the beginning is compared, which leaves room for text that may follow the name once
        // it is accepted. The typed "Math.ma" alone does not pass.
        const auto accepted = [&] { return line(widthLine).startsWith(QStringLiteral("const roadWidth = Math.max")); };
        int asked = 0;
        QElapsedTimer sinceAsked;
        // Started at once, because the typing above should already have asked for a list. The
        // first retry comes only after retryMs, unlike in steps 3 and 4, where the timer is left
        // unstarted.
        sinceAsked.start();
        ASSERT_TRUE(waitFor([&] {
            // Both are needed: the controller may hold the suggestions before the list is on
            // screen, and Enter is meant for a list the user can see.
            if (suggestions().contains(QStringLiteral("max")) && control()->completionList()->isVisible())
                return true;
            // Asks again only while the line is exactly as typed, so the retry keys are not sent
            // into a line that has changed meanwhile.
            if (sinceAsked.elapsed() > retryMs && line(widthLine) == typed) {
                key(Qt::Key_Escape);
                key(Qt::Key_Space, Qt::ControlModifier);
                sinceAsked.restart();
                ++asked;
            }
            return false;
        }, answerLimitMs)) << "no completion list with max; shown: " << suggestions().join(u',').toStdString()
                           << "; line: " << line(widthLine).toStdString() << "; asked again " << asked << " times";
        if (asked > 0)
            std::printf("the list with max came after asking again %d times\n", asked);
        // The wait above has shown that max is in the list, so the walk down has something to
        // reach. value() gives an empty string for an index outside the list, so having no
        // selection yet also leads to a Down.
        while (suggestions().value(control()->selectedSuggestionIndex()) != QStringLiteral("max"))
            key(Qt::Key_Down);
        // The user reads the list before Enter.
        clock.advance(std::chrono::milliseconds(Scrivel::completionListSeenAfterMs));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor(accepted, 20000)) << "the first Enter on the shown list did not accept max: "
                                              << line(widthLine).toStdString() << "; lines: " << editorController().document().lineCount()
                                              << ", the next: "
                                              << line(std::min<qint64>(widthLine + 1, editorController().document().lineCount() - 1)).toStdString()
                                              << "; still accepting: " << editorController().acceptingSuggestion();
        // Accepting changes the line in place. With widthLine 39 the count stays 40; an Enter that
        // reached the text would make it 41.
        EXPECT_EQ(editorController().document().lineCount(), widthLine + 1) << "Enter went to the list, not a new line";
        // End passes whatever the completion may have put after the name, so the semicolon closes
        // the statement.
        key(Qt::Key_End);
        type(QStringLiteral(";"));
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return saved(page); })) << "the accepted completion is not saved";
    }

    {
        SCOPED_TRACE("step 3: the pointer resting on a name shows its type");
        std::printf("-- %s\n", "step 3: the pointer resting on a name shows its type"); // an exception shows no trace
        // "const " takes columns 0 to 5 and roadWidth starts at 6, so column 8 lies inside the
        // name, before its "a".
        caretTo(int(widthLine), 8); // in "roadWidth"
        const QPointF at = caretPoint();
        // A server slower than the card's wait leaves no card: the pointer
        // goes off the word and back now and then, as a user's would.
        const QPointF away(at.x(), at.y() + 4 * ScrivelParagraph::defaultLineHeight);
        // Left unstarted on purpose: an invalid timer makes the first poll move the pointer at
        // once. Later polls repeat the move only when there is still no content after retryMs, so
        // a card already on its way is not disturbed.
        QElapsedTimer sinceMoved;
        ASSERT_TRUE(waitFor([&] {
            const auto content = control()->notifiers().hoverContentNotifier.value();
            // Content alone is not enough: the card must be visible and be showing the hover, and
            // the text must be about this name and not another.
            if (content && content->hover.contains(QStringLiteral("roadWidth")) && control()->hoverCard()->isVisible() &&
                control()->hoverCard()->showsHover())
                return true;
            if (!sinceMoved.isValid() || (!content && sinceMoved.elapsed() > retryMs)) {
                // First off the word, then two pixels beside the target, then onto it, so that the
                // editor sees the pointer arrive even if it was resting there before.
                mouse(QEvent::MouseMove, away);
                mouse(QEvent::MouseMove, at + QPointF(-2, 0));
                mouse(QEvent::MouseMove, at);
                sinceMoved.start();
            }
            return false;
        }, answerLimitMs)) << "no hover card with the type at " << at.x() << "," << at.y() << "; content: "
                           << (control()->notifiers().hoverContentNotifier.value()
                                   ? control()->notifiers().hoverContentNotifier.value()->hover.toStdString()
                                   : std::string("none"));
        // Math.max returns a number, so that is the type inferred for the constant. The content
        // can be read without a check because the wait above ended with it present.
        EXPECT_TRUE(control()->notifiers().hoverContentNotifier.value()->hover.contains(QStringLiteral("number")))
            << control()->notifiers().hoverContentNotifier.value()->hover.toStdString();
        // The pointer goes to the far corner and Escape follows, so that the card does not linger
        // into the next step.
        mouse(QEvent::MouseMove, QPointF(control()->viewport()->width() - 4, control()->viewport()->height() - 4));
        key(Qt::Key_Escape);
    }

    {
        SCOPED_TRACE("step 4: a misspelt name, Ctrl+. and the quick fix applied");
        std::printf("-- %s\n", "step 4: a misspelt name, Ctrl+. and the quick fix applied"); // an exception shows no trace
        focusEditor();
        key(Qt::Key_End, Qt::ControlModifier);
        // The caret is at the end of the roadWidth line, the last one, so Return opens line
        // widthLine + 1, which spanLine names below.
        key(Qt::Key_Return);
        type(QStringLiteral("const roadSpan = roadWidht;"));
        key(Qt::Key_Escape);
        const qint64 spanLine = widthLine + 1;
        // Checks that the misspelling went in as typed. A completion accepted on the way would
        // have mended the name and left nothing to fix.
        ASSERT_EQ(line(spanLine), QStringLiteral("const roadSpan = roadWidht;"));
        // "const roadSpan = " is 17 characters long, so roadWidht covers columns 17 to 25 and
        // column 20 is inside it.
        caretTo(int(spanLine), 20); // on the squiggle of "roadWidht"
        // Compared as a whole title, so it has to match the TypeScript server's wording, quotes
        // included.
        const QString fix = QStringLiteral("Change spelling to 'roadWidth'");
        // The fix comes with the server's diagnostic: until it is there, the
        // popup offers other actions or none; Escape and Ctrl+. again, now
        // and then.
        QElapsedTimer sinceAsked;
        // The result is kept instead of asserted: without a fix the step records the failure with
        // the server's diagnostics, skips the keys that would apply it, and the run goes on.
        const bool offered = waitFor([&] {
            if (actionTitles().contains(fix) && control()->codeActionList()->isVisible())
                return true;
            // The unstarted timer makes the first poll ask at once; after that, one request each
            // retryMs gives the answer time to arrive before Escape closes the popup.
            if (!sinceAsked.isValid() || sinceAsked.elapsed() > retryMs) {
                key(Qt::Key_Escape);
                key(Qt::Key_Period, Qt::ControlModifier);
                sinceAsked.start();
            }
            return false;
        }, answerLimitMs);
        EXPECT_TRUE(offered) << "no quick fix; offered: " << actionTitles().join(u'|').toStdString()
                             << "; the editor's diagnostics: " << diagnostics().toStdString();
        if (offered) {
            // Other actions may stand before the fix, so Down is pressed until it is the selected
            // one. This runs only when the fix is known to be in the list.
            while (actionTitles().value(control()->selectedCodeActionIndex()) != fix)
                key(Qt::Key_Down);
            key(Qt::Key_Return);
            EXPECT_TRUE(waitFor([&] { return line(spanLine) == QStringLiteral("const roadSpan = roadWidth;"); }, answerLimitMs))
                << "the fix did not apply: " << line(spanLine).toStdString();
            EXPECT_TRUE(waitFor([&] { return saved(page); })) << "the fixed line is not saved";
        }
        // Outside the condition, so a popup left open when no fix was offered is closed as well.
        key(Qt::Key_Escape);
    }

    {
        SCOPED_TRACE("step 5: F12 on an imported name opens its definition in another file");
        std::printf("-- %s\n", "step 5: F12 on an imported name opens its definition in another file"); // an exception shows no trace
        ASSERT_EQ(walk.openFromExplorer(layout), QString());
        // Guards the fixed position used below: the import has to be on the second line for
        // caretTo(1, 9) to hit it.
        ASSERT_TRUE(line(1).startsWith(QStringLiteral("import MotionRoot"))) << line(1).toStdString();
        focusEditor();
        // "import " takes seven characters, so MotionRoot starts at column 7 and column 9 is
        // inside it.
        caretTo(1, 9); // in "MotionRoot"
        key(Qt::Key_F12);
        ASSERT_TRUE(waitFor([&] { return walk.editorPath() == motionRoot; }, answerLimitMs))
            << "F12 left the editor on " << walk.editorPath().toStdString();
        // The path alone does not show that the text has arrived. The editor must have taken the
        // file, finished binding it and placed the caret; until then caretLine() may read a
        // clamped position.
        ASSERT_TRUE(waitFor([&] {
            return walk.editor()->relativePath() == motionRoot && !walk.editor()->isBinding() &&
                   caretLine()
                       .contains(QStringLiteral("function MotionRoot"));
        })) << "the caret is not on the definition: "
            << caretLine().toStdString();
    }

    {
        SCOPED_TRACE("step 6: the gutter's chevron folds the function and opens it again");
        std::printf("-- %s\n", "step 6: the gutter's chevron folds the function and opens it again"); // an exception shows no trace
        // The header is searched for instead of fixed to a number. A result of -1 is stopped by
        // the assertion below before it can be used as a line.
        const qint64 header = [&] {
            for (qint64 i = 0; i < editorController().document().lineCount(); ++i)
                if (line(i).startsWith(QStringLiteral("export default function MotionRoot")))
                    return i;
            return qint64(-1);
        }();
        ASSERT_GE(header, 0);
        focusEditor();
        // Puts the caret on the header so that caretPoint() gives the height of its row for the
        // click on the chevron.
        caretTo(int(header), 0);
        // The map has an entry for each line with a chevron, and the value tells whether it is
        // drawn folded. So contains() asks for any chevron here, and value() further down asks for
        // the folded one.
        ASSERT_TRUE(waitFor([&] { return CodeFieldRenderer::Testing(*control()->renderer()).lastFoldIcons().contains(header); }))
            << "no chevron drawn on line " << header + 1;
        const QPointF chevron(CodeFieldRenderer::gutterColumnWidth - 12, caretPoint().y());
        clickViewport(chevron);
        // The line after the header stands for the body; the header itself stays visible and keeps
        // its chevron.
        ASSERT_TRUE(waitFor([&] { return editorController().document().isLineInFoldedRegion(header + 1); })) << "the function did not fold";
        // The document's fold and the drawn icon are checked apart. Waiting for the drawing also
        // means that the second click comes after the folded state was shown.
        ASSERT_TRUE(waitFor([&] { return CodeFieldRenderer::Testing(*control()->renderer()).lastFoldIcons().value(header); }))
            << "no folded chevron drawn";
        // The same point serves again, because folding hides lines below the header and leaves its
        // row where it was.
        clickViewport(chevron);
        ASSERT_TRUE(waitFor([&] { return !editorController().document().isLineInFoldedRegion(header + 1); })) << "the fold did not open";
    }

    {
        SCOPED_TRACE("step 7: find in files finds a text in three files and opens a hit");
        std::printf("-- %s\n", "step 7: find in files finds a text in three files and opens a hit"); // an exception shows no trace
        focusEditor();
        key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        FindInFilesPanelWidget* panel = nullptr;
        // The panel is looked up anew at each poll, as it need not exist before the shortcut. The
        // pointer is kept for the rest of the step once it is visible.
        ASSERT_TRUE(waitFor([&] { return (panel = window.findChild<FindInFilesPanelWidget*>()) && panel->isVisible(); }))
            << "Ctrl+Shift+F opened no find-in-files panel";
        QLineEdit* field = panel->searchField()->field()->lineEdit();
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); })) << "the search field has no focus";
        QTest::keyClicks(field, QStringLiteral("export default function"));
        const ControllerFindInFiles& find = appContainer().read(findInFilesController);
        // A file with several matches counts once, so the set tells how many files were found and
        // not how many hits.
        const auto foundFiles = [&] {
            QSet<QString> files;
            for (const FindInFilesMatchModel& match : find.results())
                files.insert(match.path);
            return files;
        };
        // Results may come in while the search is running, so it must have finished. Other files
        // may match as well; only these three are required, with at least as many rows built for
        // them to be clicked.
        ASSERT_TRUE(waitFor([&] {
            const QSet<QString> files = foundFiles();
            return !find.searching() && files.contains(page) && files.contains(layout) && files.contains(motionRoot) &&
                   panel->rows().size() >= 3;
        })) << "found in: " << QStringList(foundFiles().values()).join(u',').toStdString() << "; " << panel->statusText().toStdString();
        FindMatchRowWidget* hit = nullptr;
        // The loop does not stop at the first match, so with several rows for the page the last
        // one is taken.
        for (FindMatchRowWidget* row : panel->rows())
            if (row->match().path == page)
                hit = row;
        ASSERT_NE(hit, nullptr) << "no row for " << page.toStdString();
        ASSERT_TRUE(waitFor([&] { return hit->isVisible(); }));
        road::click(hit);
        ASSERT_TRUE(waitFor([&] { return walk.editorPath() == page && walk.editor()->relativePath() == page; }))
            << "the hit opened " << walk.editorPath().toStdString();
        ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); })) << "the panel stays open";
        // Opening the file and moving the caret to the hit are separate events, so the caret gets
        // its own wait.
        ASSERT_TRUE(waitFor([&] {
            return caretLine().startsWith(QStringLiteral("export default function"));
        })) << "the caret is not on the hit";
    }

    {
        SCOPED_TRACE("step 8: the command palette runs Toggle Line Comment by its typed name");
        std::printf("-- %s\n", "step 8: the command palette runs Toggle Line Comment by its typed name"); // an exception shows no trace
        focusEditor();
        // The command works on the caret's line, so the caret goes to the first line, and its text
        // is kept for the comparison after the command.
        caretTo(0, 0);
        const QString first = line(0);
        key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        IdeCommandPaletteWidget* palette = nullptr;
        ASSERT_TRUE(waitFor([&] { return (palette = window.findChild<IdeCommandPaletteWidget*>()) && palette->isVisible(); }))
            << "Ctrl+Shift+P opened no palette";
        QLineEdit* query = palette->queryField()->lineEdit();
        ASSERT_TRUE(waitFor([&] { return query->hasFocus(); })) << "the palette's field has no focus";
        QTest::keyClicks(query, QStringLiteral("toggle line comment"));
        ASSERT_FALSE(palette->results().isEmpty()) << "nothing matches the typed name";
        // Enter runs the selected result and not merely a listed one, so the selection is checked
        // first. The assertion before it makes sure that the list is not empty when at() is
        // called.
        ASSERT_EQ(palette->results().at(palette->selectedIndex()).title, QStringLiteral("Toggle Line Comment"));
        QTest::keyClick(query, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return line(0) == QStringLiteral("// ") + first; })) << "line 1 is " << line(0).toStdString();
        // The palette may be destroyed or only hidden when it closes. findChild is asked first, so
        // the old pointer is not touched once no palette is left.
        EXPECT_TRUE(waitFor([&] { return window.findChild<IdeCommandPaletteWidget*>() == nullptr || !palette->isVisible(); }))
            << "the palette stays open";
        ASSERT_TRUE(waitFor([&] { return saved(page); })) << "the commented line is not saved";
    }

    {
        SCOPED_TRACE("step 9: the terminal runs node --version and shows its output");
        std::printf("-- %s\n", "step 9: the terminal runs node --version and shows its output"); // an exception shows no trace
        IdeBottomPanelWidget* bottom = view()->findChild<IdeBottomPanelWidget*>();
        ASSERT_NE(bottom, nullptr) << "no panel under the editor";
        QWidget* tab = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tab = bottom->tabButton(IdeBottomPanelTab::terminal)) && tab->isVisible(); }))
            << "no TERMINAL tab";
        press(tab);
        IdeTerminalPanelWidget* terminal = nullptr;
        ASSERT_TRUE(waitFor([&] { return (terminal = bottom->findChild<IdeTerminalPanelWidget*>()) && terminal->isVisible(); }))
            << "the TERMINAL tab shows no terminal";
        QLineEdit* input = terminal->findChild<QLineEdit*>();
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(waitFor([&] { return input->isEnabled() && input->isVisible(); })) << "the terminal takes no input";
        road::click(input);
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("node --version"));
        QTest::keyClick(input, Qt::Key_Return);
        // Matches something like v20.11.1 anywhere in the output. The echoed command cannot pass
        // for an answer, since the "v" of "--version" is followed by a letter.
        const QRegularExpression version(QStringLiteral("v\\d+\\.\\d+\\.\\d+"));
        // The panel gives its output as HTML. Turning it into plain text keeps tags and entities
        // from splitting or hiding the words searched for.
        const auto shown = [&] {
            QTextDocument html;
            html.setHtml(terminal->outputHtml());
            return html.toPlainText();
        };
        ASSERT_TRUE(waitFor([&] { return version.match(shown()).hasMatch(); })) << "the terminal shows: " << shown().toStdString();
        EXPECT_TRUE(shown().contains(QStringLiteral("node --version"))) << shown().toStdString();
    }

    {
        SCOPED_TRACE("step 10: an input method's composition types a word that is not ASCII");
        std::printf("-- %s\n", "step 10: an input method's composition types a word that is not ASCII"); // an exception shows no trace
        focusEditor();
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Return);
        type(QStringLiteral("const greeting = \""));
        const qint64 at = editorController().document().lineCount() - 1;
        const QString before = line(at);
        const qint64 caret = (editorController().selection().extentOffset).value();
        // The offset of the caret within its line: const greeting = " is 18 characters, so the
        // column is 18. The line may hold more after it if the editor closes the quote by itself.
        const qint64 column = caret - editorController().document().getLineStartOffset(at).value();
        // Composition events make sense only to an editor that has the focus and an open input
        // method connection, so both are awaited before the first one is sent.
        ASSERT_TRUE(waitFor([&] { return control()->hasFocus() && control()->imeConnection(); }))
            << "the editor takes no input method" << focusReport();
        // The attribute puts the composition's cursor after its fourth and last character; a
        // length other than 0 makes that cursor visible.
        QInputMethodEvent preedit(QStringLiteral("にほんご"), {{QInputMethodEvent::Cursor, 4, 1}});
        QCoreApplication::sendEvent(control(), &preedit);
        // The composing text is drawn at the caret; the document takes it at the commit.
        ASSERT_TRUE(waitFor([&] {
            return editorController().view().composition() && editorController().view().composition()->displayText == QStringLiteral("にほんご") &&
                   editorController().view().composition()->offset == ScalarOffset(caret);
        })) << "the composition is not shown: " << line(at).toStdString() << focusReport();
        EXPECT_EQ(line(at), before) << "the document holds the composing text";
        // An event with a commit string and no preedit text ends the composition. With the default
        // replacement range, nothing already in the document is replaced.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QCoreApplication::sendEvent(control(), &commit);
        ASSERT_TRUE(waitFor([&] { return !editorController().hasActiveComposition(); })) << "the composition stays open";
        // The word must stand exactly at the caret. If the line was const greeting = "" with the
        // caret at 18, the expected text has the word between the two quotes.
        EXPECT_EQ(line(at), before.left(column) + QStringLiteral("日本語") + before.mid(column)) << line(at).toStdString() << focusReport();
        EXPECT_FALSE(line(at).contains(QStringLiteral("にほんご"))) << line(at).toStdString();
        // Typing goes on after the committed word.
        key(Qt::Key_End);
        // Follows an End, so the semicolon lands after a closing quote too, if there is one.
        type(QStringLiteral(";"));
        ASSERT_TRUE(waitFor([&] { return saved(page); })) << "the composed word is not saved";
        // saved() only shows that file and editor agree; this shows that the word itself reached
        // the disk and reads back unchanged.
        EXPECT_TRUE(readText(projectFile(page)).contains(QStringLiteral("日本語"))) << shownTexts().toStdString();
    }

    {
        SCOPED_TRACE("step 11: in lib/motion.ts, Enter after a call with a digit breaks the line and a string keeps its quotes");
        std::printf("-- %s\n", "step 11: Enter after a call with a digit, a string typed whole"); // an exception shows no trace
        ASSERT_EQ(walk.openFromExplorer(motion), QString());
        focusEditor();
        // Attachment is checked again for this file, since otherwise an absent list below could
        // just mean that no server was there to answer.
        ASSERT_TRUE(waitFor([&] { return walk.editor()->holdsLspAttachment(); }, answerLimitMs))
            << "the file has no language server";
        // Kept because accepting a suggestion can also add an import at the top of a file, far
        // from the caret.
        const QString firstLine = line(0);
        key(Qt::Key_End, Qt::ControlModifier);
        // Unlike step 2, this accepts a file with or without a final newline: Return is pressed
        // only when the last line has text, so foo(1 starts on an empty line either way.
        if (!caretLine().isEmpty())
            key(Qt::Key_Return);
        const qint64 at = editorController().document().lineCount() - 1;
        // Typed at a user's pace: the pause after the digit is longer than
        // the one the editor waits before it asks for a list.
        type(QStringLiteral("foo(1"));
        clock.advance(300ms);
        type(QStringLiteral(");"));
        // Time for a late answer to come (the server knows the project by now).
        QElapsedTimer late;
        late.start();
        // Used as a pause of about three real seconds, during which events are still handled and a
        // late answer can be shown. The result does not matter.
        waitFor([&] { return late.elapsed() > 3000; });
        // Asks the optional itself, because suggestions() would make an open but empty list look
        // like none.
        EXPECT_FALSE(editorController().language().suggestions().has_value())
            << "a list opened after the digit: " << suggestions().join(u',').toStdString();
        key(Qt::Key_Return);
        // Before Enter the last line is at, so the count is at + 1. With at 20 it goes from 21 to
        // 22; an Enter taken by a list would leave it at 21.
        ASSERT_TRUE(waitFor([&] { return editorController().document().lineCount() == at + 2; }))
            << "Enter made no new line: " << line(at).toStdString();
        // The whole line is compared, so a second closing bracket beside the typed one would fail
        // here, as would a name put in place of the digit.
        EXPECT_EQ(line(at), QStringLiteral("foo(1);"));
        EXPECT_EQ(line(0), firstLine) << "an import came in";
        type(QStringLiteral("const s = 'ab';"));
        // Both quotes are typed, so a closing quote that the editor adds by itself must not end up
        // doubled.
        EXPECT_EQ(line(at + 1), QStringLiteral("const s = 'ab';"));
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return saved(motion); })) << "the lines are not saved";
        // Checks on disk that the two lines follow each other directly, with one newline and no
        // indentation between them.
        EXPECT_TRUE(readText(projectFile(motion)).contains(QStringLiteral("foo(1);\nconst s = 'ab';")));
    }
}

} // namespace
