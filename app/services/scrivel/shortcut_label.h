#pragma once
// Keyboard shortcuts of the editor: an activator (one key with an exact
// modifier state), the editor's set of activators, and their labels in the
// compact symbol form ("⌃⌥⇧⌘K").
//
// Modifier names are the editor's own: control, alt, shift and meta (the
// Command key). They map onto Qt's modifiers as the portable mapping says:
// meta is Qt::ControlModifier, control is Qt::MetaModifier.

#include <QString>
#include <Qt>

class QKeyEvent;

struct ShortcutActivator {
    Qt::Key key = Qt::Key_unknown;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    // A key press or repeat of the key with exactly these modifiers (the
    // keypad flag is ignored); never a key release.
    bool accepts(const QKeyEvent& event) const;
    bool operator==(const ShortcutActivator&) const = default;
};

// The editor's modifier flags of an event, by the mapping above.
struct EditorModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    static EditorModifiers of(Qt::KeyboardModifiers modifiers);
};

struct ScrivelKeyboardShortcuts {
    ShortcutActivator goToDocumentStart;
    ShortcutActivator goToDocumentEnd;
    ShortcutActivator selectToDocumentStart;
    ShortcutActivator selectToDocumentEnd;
    ShortcutActivator duplicateLine;
    ShortcutActivator toggleComment;
    ShortcutActivator moveLineUp;
    ShortcutActivator moveLineDown;
    ShortcutActivator deleteWordBackward;
    ShortcutActivator deleteWordForward;
    ShortcutActivator moveWordLeft;
    ShortcutActivator moveWordRight;
    ShortcutActivator selectWordLeft;
    ShortcutActivator selectRight;
    ShortcutActivator selectLeft;
    ShortcutActivator selectUp;
    ShortcutActivator selectDown;
    ShortcutActivator selectWordRight;
    ShortcutActivator quickFix;
    ShortcutActivator signatureHelp;
    ShortcutActivator triggerSuggest;
    ShortcutActivator find;
    ShortcutActivator findAndReplace;
    ShortcutActivator selectToLineStart;
    ShortcutActivator selectToLineEnd;
    ShortcutActivator addCursorBelow;
    ShortcutActivator addCursorAbove;
};

QString formatShortcutActivator(const ShortcutActivator& activator);
QString shortcutKeyLabel(Qt::Key key, bool useSymbols);
QString formatPrimaryModifierShortcut(Qt::Key key, bool shift = false, bool alt = false);
