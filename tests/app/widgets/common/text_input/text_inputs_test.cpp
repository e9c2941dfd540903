/*
 * Drives the text inputs with synthetic key, mouse and focus events and checks the text, the
 * selection and the callbacks that come out. Most tests put a widget in a shown, active window,
 * because keyboard focus works only there. They then act on its inner editor and drain the event
 * loop before looking at results that arrive late. Two of the widgets change state after their
 * first frame, so where a test drains events decides which state it sees.
 */
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/text_input/orvane_search_text_field.h"
#include "widgets/common/text_input/orvane_selectable_text.h"
#include "widgets/common/text_input/orvane_selection_area.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A shown, active window holding the widgets under test.
struct InputWindow {
    // The layout belongs to the widget, and widgets added to it are reparented to the window.
    // Tests therefore create fields with a bare new, and the window deletes them.
    InputWindow()
    {
        widget.resize(400, 300);
        layout = new QVBoxLayout(&widget);
    }
    // Call this after adding the widgets under test. It also drains events, so whatever waits for
    // a first frame has had it on return; a test of the time before that must show the widget
    // another way.
    void show()
    {
        widget.show();
        QApplication::setActiveWindow(&widget);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        drainEvents();
    }
    QWidget widget;
    QVBoxLayout* layout;
};

// Sends is a multi-line field with submit-on-Enter left at its default, Breaks the same field with
// it turned off, and SingleLine a field of one line at most.
enum class Kind { Sends, Breaks, SingleLine };

struct Keys {
    int key;
    Qt::KeyboardModifiers modifiers = {};
    // Marks the auto-repeat presses that a held key produces.
    bool repeat = false;
};

TEST(OrvaneTextField, KeyboardRules)
{
    struct Row {
        const char* name;
        Kind kind;
        TextEditingValue start;
        QList<Keys> keys;
        QString text;
        QStringList submitted;
        int changes; // onChanged calls
        // Lower and upper end of the selection expected afterwards; a negative first value means
        // the row does not check it.
        std::pair<int, int> selection = {-1, -1};
    };
    // Worked example: with "hello world" selected from 5 to 11, Shift+Enter replaces " world" by a
    // line break. That leaves "hello\n" with the caret at 6, and counts as one change. On macOS Qt
    // reports Command as ControlModifier and Control as MetaModifier, hence the modifiers in the
    // select-all rows.
    const Row rows[] = {
        {"Enter submits a multi-line field", Kind::Sends, {"ab", 2, 2}, {{Qt::Key_Return}}, "ab", {"ab"}, 0},
        {"keypad Enter too, untrimmed", Kind::Sends, {" ab ", 4, 4}, {{Qt::Key_Enter, Qt::KeypadModifier}}, " ab ",
         {" ab "}, 0},
        {"a held Enter submits once and breaks nothing", Kind::Sends, {"ab", 2, 2},
         {{Qt::Key_Return}, {Qt::Key_Return, {}, true}, {Qt::Key_Return, {}, true}}, "ab", {"ab"}, 0},
        {"Shift+Enter breaks the line over the selection", Kind::Sends, {"hello world", 5, 11},
         {{Qt::Key_Return, Qt::ShiftModifier}}, "hello\n", {}, 1, {6, 6}},
        {"without submit-on-Enter Enter breaks natively", Kind::Breaks, {"ab", 1, 1}, {{Qt::Key_Return}}, "a\nb", {},
         1},
        {"single line: Enter submits", Kind::SingleLine, {"ab", 2, 2}, {{Qt::Key_Return}}, "ab", {"ab"}, 0},
        // Left to the editor, which submits a one-line field on any Enter.
        {"single line: Shift+Enter breaks nothing", Kind::SingleLine, {"ab", 1, 1},
         {{Qt::Key_Return, Qt::ShiftModifier}}, "ab", {"ab"}, 0},
        {"Command+A selects all", Kind::Sends, {"a\nbc", 1, 1}, {{Qt::Key_A, Qt::ControlModifier}}, "a\nbc", {}, 0,
         {0, 4}},
        {"Control+A selects all", Kind::SingleLine, {"abc", 1, 1}, {{Qt::Key_A, Qt::MetaModifier}}, "abc", {}, 0,
         {0, 3}},
        {"Shift+Command+A does not", Kind::Breaks, {"abc", 1, 1}, {{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier}},
         "abc", {}, 0, {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList submitted;
        int changes = 0;
        // Declared after the list and the counter, so the window and its field go first and the
        // callbacks never outlive what they refer to.
        InputWindow window;
        OrvaneTextField::Options options;
        options.maxLines = row.kind == Kind::SingleLine ? std::optional<int>(1) : std::nullopt;
        options.onSubmitted = [&](const QString& text) { submitted.append(text); };
        if (row.kind == Kind::Breaks)
            options.submitOnEnter = false;
        options.onChanged = [&](const QString&) { ++changes; };
        auto* field = new OrvaneTextField(options);
        window.layout->addWidget(field);
        window.show();
        // Set from code after the callbacks are in place: the rows that expect 0 changes also
        // prove that this call does not report one.
        field->setValue(row.start);
        field->editor()->setFocus();
        ASSERT_TRUE(field->editor()->hasFocus());
        for (const Keys& keys : row.keys) {
            if (keys.repeat) {
                // QTest's key functions cannot set the auto-repeat flag, so the event is built by
                // hand. No release is sent between the presses, just as with a key held down.
                QKeyEvent repeat(QEvent::KeyPress, keys.key, keys.modifiers, QString(), true);
                QCoreApplication::sendEvent(field->editor(), &repeat);
            } else {
                QTest::sendKeyEvent(QTest::Press, field->editor(), Qt::Key(keys.key), QString(), keys.modifiers);
            }
        }
        drainEvents();
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(submitted, row.submitted);
        EXPECT_EQ(changes, row.changes);
        if (row.selection.first >= 0) {
            const TextEditingValue value = field->value();
            // The base may lie after the extent when a selection runs backwards, so the ends are
            // put in order before comparing.
            EXPECT_EQ(std::min(value.selectionBase, value.selectionExtent), row.selection.first);
            EXPECT_EQ(std::max(value.selectionBase, value.selectionExtent), row.selection.second);
        }
    }
}

// Calls submit() directly, so the refusal is shown to be in the field itself and not just in its
// key handling.
TEST(OrvaneTextField, NoSubmitWhenReadOnlyOrDisabledAndProgramTextIsNoChange)
{
    QStringList submitted;
    int changes = 0;
    OrvaneTextField::Options options;
    options.maxLines = std::nullopt;
    options.readOnly = true;
    options.onSubmitted = [&](const QString& text) { submitted.append(text); };
    options.onChanged = [&](const QString&) { ++changes; };
    OrvaneTextField readOnly(options);
    // Read-only stops the user, not the program; the text set here must not reach onChanged
    // either.
    readOnly.setText(QStringLiteral("kept"));
    readOnly.submit();
    options.readOnly = false;
    options.enabled = false;
    OrvaneTextField disabled(options);
    disabled.submit();
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(readOnly.inputAction(), OrvaneTextEditing::TextInputAction::Send);
}

TEST(OrvaneTextField, AMultiLineFieldGrowsWithTheLinesItsWidthWrapsUpToMaxLines)
{
    OrvaneTextField::Options options;
    options.minLines = 1;
    options.maxLines = 4;
    OrvaneTextField field(options);
    field.resize(600, 40);
    field.setText(QStringLiteral("a sentence that wraps once the field is made narrow enough for it"));
    field.show();
    QApplication::processEvents();
    // At 600 pixels wide the sentence fits on one line, which gives the height to compare with.
    const int oneLine = field.plainTextEdit()->height();
    field.resize(120, 40); // a narrower field wraps the same text onto more lines
    QApplication::processEvents();
    EXPECT_GT(field.plainTextEdit()->height(), oneLine);
    const int lines = field.plainTextEdit()->document()->lineCount();
    // Makes sure the limit of four lines is really reached; otherwise the height stored next would
    // not be the maximum.
    EXPECT_GE(lines, 4);
    const int atMost = field.plainTextEdit()->height();
    field.resize(60, 40);
    QApplication::processEvents();
    EXPECT_EQ(field.plainTextEdit()->height(), atMost); // kept at four lines; the rest scrolls
}

// A rename field in a shown window, with a button beside it that can take the focus away. The
// callbacks hold this object's address, so it must not be copied or moved. The list and the
// counter come before the window, so they are still there while the window deletes the field.
struct Rename {
    explicit Rename(const QString& initial = QStringLiteral("old.dart"))
    {
        field = new OrvaneInlineRenameField(
            initial, {}, [this](const QString& text) { commits.append(text); }, [this] { ++cancels; });
        window.layout->addWidget(field);
        other = new QPushButton(QStringLiteral("elsewhere"));
        window.layout->addWidget(other);
        window.show();
    }
    QLineEdit* edit() const { return field->field()->lineEdit(); }

    QStringList commits;
    int cancels = 0;
    InputWindow window;
    OrvaneInlineRenameField* field = nullptr;
    QPushButton* other = nullptr;
};

// Each block starts a fresh rename and ends it another way: Enter, Escape, a press elsewhere, or
// lost focus. Together the lists and counters show that the first ending wins.
TEST(OrvaneInlineRenameField, EndsExactlyOnce)
{
    {
        // Armed after its first frame: focused with everything selected.
        Rename r;
        EXPECT_TRUE(r.field->isArmed());
        EXPECT_TRUE(r.edit()->hasFocus());
        EXPECT_EQ(r.edit()->selectedText(), QStringLiteral("old.dart"));
        // The whole name is selected, so typing replaces it. The spaces around the new name are
        // committed as typed.
        QTest::keyClicks(r.edit(), QStringLiteral(" new.dart "));
        QTest::keyClick(r.edit(), Qt::Key_Return);
        r.other->setFocus(); // losing focus after Enter commits nothing more
        drainEvents();
        EXPECT_EQ(r.commits, QStringList{QStringLiteral(" new.dart ")});
        EXPECT_EQ(r.cancels, 0);
    }
    {
        Rename r;
        QTest::keyClicks(r.edit(), QStringLiteral("edited"));
        QTest::keyClick(r.edit(), Qt::Key_Escape);
        // Losing focus normally commits; after Escape it must neither commit nor cancel again.
        r.other->setFocus();
        drainEvents();
        EXPECT_TRUE(r.commits.isEmpty());
        EXPECT_EQ(r.cancels, 1);
    }
    {
        // A press elsewhere commits the edited text.
        Rename r;
        QTest::keyClicks(r.edit(), QStringLiteral("main.dart"));
        QTest::mouseClick(r.other, Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(r.commits, QStringList{QStringLiteral("main.dart")});
    }
    {
        // Focus lost once armed commits the unchanged name; a context menu does not.
        Rename r;
        // Sent straight to the editor, so it hears of a focus loss while really keeping the focus.
        // The setFocus() below is then a true loss and gives the one commit.
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(r.edit(), &popup);
        EXPECT_TRUE(r.commits.isEmpty());
        r.other->setFocus();
        drainEvents();
        EXPECT_EQ(r.commits, QStringList{QStringLiteral("old.dart")});
    }
}

TEST(OrvaneInlineRenameField, FocusChangesBeforeArmingDoNotCommit)
{
    QStringList commits;
    InputWindow window;
    auto* other = new QPushButton(QStringLiteral("elsewhere"));
    window.layout->addWidget(other);
    window.show();
    // Created after the window was shown and its events drained, so its first frame is still to
    // come.
    auto* field = new OrvaneInlineRenameField(QStringLiteral("old.dart"), {},
                                              [&](const QString& text) { commits.append(text); }, [] {});
    window.layout->addWidget(field);
    field->show();
    // Focus in and out within the first frame.
    field->field()->editor()->setFocus();
    other->setFocus();
    EXPECT_FALSE(field->isArmed());
    EXPECT_TRUE(commits.isEmpty());
    // Lets the first frame pass. The field arms although the focus is already elsewhere, and the
    // earlier loss is not made up for by a late commit.
    drainEvents();
    EXPECT_TRUE(field->isArmed());
    EXPECT_TRUE(commits.isEmpty());
}

TEST(OrvaneSearchTextField, ClearButtonOnlyWithText)
{
    QStringList changes;
    InputWindow window;
    OrvaneSearchTextField::Options options;
    options.hintText = QStringLiteral("Search models");
    options.onChanged = [&](const QString& text) { changes.append(text); };
    auto* search = new OrvaneSearchTextField(options);
    window.layout->addWidget(search);
    window.show();
    EXPECT_EQ(search->height(), 34);
    // The button does not exist while the field is empty, so callers must check for null.
    EXPECT_EQ(search->clearButton(), nullptr);
    QTest::keyClick(search->field()->editor(), Qt::Key_G);
    ASSERT_NE(search->clearButton(), nullptr);
    // Clearing is reported as a change to empty text, and the button is gone afterwards, so a
    // pointer to it must not be kept.
    search->clearButton()->click();
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(search->clearButton(), nullptr);
    EXPECT_EQ(changes, (QStringList{QStringLiteral("g"), QString()}));
}

TEST(OrvaneSelectableText, NewTextDropsTheSelection)
{
    OrvaneSelectableText text(QStringLiteral("first text"));
    EXPECT_TRUE(text.field()->plainTextEdit()->isReadOnly());
    TextEditingValue selected = text.field()->value();
    // Characters 2 to 7 would also fit in the longer second text, so the 0 to 0 found below comes
    // from the reset and not from clipping.
    selected.selectionBase = 2;
    selected.selectionExtent = 7;
    text.field()->setValue(selected);
    text.setText(QStringLiteral("second text"));
    const TextEditingValue value = text.field()->value();
    EXPECT_EQ(value.text, QStringLiteral("second text"));
    EXPECT_EQ(value.selectionBase, 0);
    EXPECT_EQ(value.selectionExtent, 0);
}

TEST(OrvaneSelectionArea, SelectableFromTheSecondFrameWhileEnabled)
{
    InputWindow window;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* label = new QLabel(QStringLiteral("Build log"));
    column->addWidget(label);
    auto* area = new OrvaneSelectionArea(content);
    window.layout->addWidget(area);
    // Shown directly and not through InputWindow::show(), which would drain the events and skip
    // the frame in which the label is not yet selectable.
    window.widget.show();
    EXPECT_FALSE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    drainEvents();
    EXPECT_TRUE(area->isSelectable());
    EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Turning selection off takes effect at once, with no events drained in between.
    area->setSelectionEnabled(false);
    EXPECT_FALSE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

} // namespace
