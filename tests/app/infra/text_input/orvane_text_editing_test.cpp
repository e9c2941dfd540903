/*
 * Exercises the text editing rules as plain functions, with no widget involved: the action a key
 * press leads to, the defaults a field takes when a setting is left out, and the value a line
 * break leaves behind. The key rules and the input action defaults both depend on the same pair of
 * field flags, so a change to what a flag means shows up in both tests. The last test covers the
 * renaming of service names in text shown to the user.
 */
#include "infra/text_input/orvane_text_editing.h"
#include "infra/text_input/orvane_user_copy.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvaneTextEditing;

TEST(OrvaneTextEditing, KeyRules)
{
    // The first flag marks a field of several lines, the second one where Enter submits.
    const FieldTraits sends{true, true};
    const FieldTraits breaks{true, false};
    const FieldTraits single{false, false};
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        // True for the key events a held key produces, so one long press on Enter does not submit
        // repeatedly.
        bool repeat;
        FieldTraits traits;
        KeyAction action;
    };
    // On macOS Qt reports Command as ControlModifier and Control as MetaModifier, hence the row
    // names; either one alone selects all.
    const Row rows[] = {
        {"Enter submits a sending field", Qt::Key_Return, {}, false, sends, KeyAction::Submit},
        {"keypad Enter too", Qt::Key_Enter, Qt::KeypadModifier, false, sends, KeyAction::Submit},
        {"held Enter is left to the editor", Qt::Key_Return, {}, true, sends, KeyAction::PassOn},
        {"Shift+Enter breaks the line", Qt::Key_Return, Qt::ShiftModifier, false, sends, KeyAction::LineBreak},
        {"Shift+Enter in a breaking field", Qt::Key_Return, Qt::ShiftModifier, false, breaks, KeyAction::LineBreak},
        {"Enter in a breaking field is native", Qt::Key_Return, {}, false, breaks, KeyAction::PassOn},
        {"single line: Enter is native", Qt::Key_Return, {}, false, single, KeyAction::PassOn},
        {"single line: Shift+Enter is native", Qt::Key_Return, Qt::ShiftModifier, false, single, KeyAction::PassOn},
        {"Command+A selects all", Qt::Key_A, Qt::ControlModifier, false, single, KeyAction::SelectAll},
        {"Control+A selects all", Qt::Key_A, Qt::MetaModifier, false, breaks, KeyAction::SelectAll},
        {"Shift+Command+A does not", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false, single,
         KeyAction::PassOn},
        {"plain A types", Qt::Key_A, {}, false, single, KeyAction::PassOn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keyAction(row.key, row.modifiers, row.repeat, row.traits), row.action);
    }
}

TEST(OrvaneTextEditing, SubmitOnEnterAndInputActionDefaults)
{
    EXPECT_TRUE(isMultiline(std::nullopt));
    EXPECT_TRUE(isMultiline(3));
    EXPECT_FALSE(isMultiline(1));
    // An unset choice follows the second argument; an explicit false wins over it.
    EXPECT_TRUE(submitsOnEnter(std::nullopt, true));
    EXPECT_FALSE(submitsOnEnter(std::nullopt, false));
    EXPECT_FALSE(submitsOnEnter(false, true));
    EXPECT_EQ(effectiveInputAction(std::nullopt, {true, true}), TextInputAction::Send);
    EXPECT_EQ(effectiveInputAction(std::nullopt, {true, false}), TextInputAction::Newline);
    EXPECT_EQ(effectiveInputAction(std::nullopt, {false, false}), TextInputAction::Unspecified);
    // An explicit action is kept even in a field whose flags would give Send.
    EXPECT_EQ(effectiveInputAction(TextInputAction::Newline, {true, true}), TextInputAction::Newline);
}

TEST(OrvaneTextEditing, LineBreakReplacesTheSelection)
{
    struct Row {
        const char* name;
        // Text, selection start and end, then the composing range, which most rows leave at its
        // default.
        TextEditingValue before;
        std::optional<TextEditingValue> after;
    };
    // The selection is put in order and clamped first: 11 to 5 in "hello world" replaces 5 to 11
    // and puts the caret at 5 + 1 = 6, and in "ab" the end 9 becomes 2, so only "b" is replaced.
    const Row rows[] = {
        {"at the caret", {"hello", 2, 2}, TextEditingValue{"he\nllo", 3, 3}},
        {"over a range", {"hello world", 5, 11}, TextEditingValue{"hello\n", 6, 6}},
        {"over a backwards range", {"hello world", 11, 5}, TextEditingValue{"hello\n", 6, 6}},
        {"composing range cleared", {"ab", 1, 1, 0, 2}, TextEditingValue{"a\nb", 2, 2}},
        {"offsets past the end are clamped", {"ab", 1, 9}, TextEditingValue{"a\n", 2, 2}},
        {"no selection does nothing", {"ab", -1, -1}, std::nullopt},
        {"half a selection does nothing", {"ab", 1, -1}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(insertLineBreak(row.before), row.after);
    }
}

TEST(OrvaneUserCopy, NamesTheProductsOwnService)
{
    // The two-word name is replaced as a whole; replacing its first word alone would leave "Orvane
    // AI AI".
    EXPECT_EQ(OrvaneUserCopy::sanitize(QStringLiteral("Vertex AI refused the request")),
              QStringLiteral("Orvane AI refused the request"));
    EXPECT_EQ(OrvaneUserCopy::sanitize(QStringLiteral("Firebase AI Logic is not enabled")),
              QStringLiteral("Orvane AI is not enabled"));
    // Matching is case-sensitive, so the lower-case word stays.
    EXPECT_EQ(OrvaneUserCopy::sanitize(QStringLiteral("Vertex and vertex")), QStringLiteral("Orvane AI and vertex"));
    // With the second argument true the text comes back unchanged.
    EXPECT_EQ(OrvaneUserCopy::sanitize(QStringLiteral("Vertex AI"), true), QStringLiteral("Vertex AI"));
}

} // namespace
