#pragma once
// Keyboard shortcuts of the editor: an activator (one key with an exact
// modifier state), the editor's set of activators, and their labels.
//
// Modifier names are the editor's own: control, alt, shift and meta. Control
// is the Ctrl key (⌃ on macOS), meta the Command key on macOS and the
// Super/Windows key elsewhere. Qt reports the primary modifier (Command on
// macOS, Ctrl elsewhere) as Qt::ControlModifier on every platform, so the
// mapping depends on the platform: on macOS meta is Qt::ControlModifier and
// control Qt::MetaModifier; elsewhere control is Qt::ControlModifier and meta
// Qt::MetaModifier.
//
// Labels follow the platform too: the compact symbol form on macOS ("⇧⌘F"),
// words joined by "+" elsewhere ("Ctrl+Shift+F").

#include <QString>
#include <Qt>

class QKeyEvent;

// Whose conventions the shortcuts follow: the primary modifier is Command on
// macOS and Ctrl on every other platform.
enum class ShortcutPlatform { mac, other };

constexpr ShortcutPlatform hostShortcutPlatform()
{
#ifdef Q_OS_MACOS
    return ShortcutPlatform::mac;
#else
    return ShortcutPlatform::other;
#endif
}

struct ShortcutActivator {
    Qt::Key key = Qt::Key_unknown;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    // The key with the platform's primary modifier (meta on macOS, control
    // elsewhere) and the given extra modifiers.
    static ShortcutActivator primary(
        Qt::Key key, bool shift = false, bool alt = false, ShortcutPlatform platform = hostShortcutPlatform());

    // A key press or repeat of the key with exactly these modifiers (the
    // keypad flag is ignored); never a key release.
    bool accepts(const QKeyEvent& event) const;
    // Qt's modifiers for this activator on the platform (for QShortcut).
    Qt::KeyboardModifiers qtModifiers(ShortcutPlatform platform = hostShortcutPlatform()) const;
    bool operator==(const ShortcutActivator&) const = default;
};

// The editor's modifier flags of an event, by the mapping above.
struct EditorModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    static EditorModifiers of(Qt::KeyboardModifiers modifiers, ShortcutPlatform platform = hostShortcutPlatform());
    // The primary modifier held without the other of control and meta: the
    // definition-navigation modifier (Command-click on macOS, Ctrl-click
    // elsewhere).
    bool primaryAlone(ShortcutPlatform platform = hostShortcutPlatform()) const
    {
        return platform == ShortcutPlatform::mac ? meta && !control : control && !meta;
    }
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
    ShortcutActivator selectNextOccurrence;
};

// "⌃⌥⇧⌘K" on macOS; "Ctrl+Alt+Shift+Meta+K" elsewhere.
QString formatShortcutActivator(const ShortcutActivator& activator, ShortcutPlatform platform = hostShortcutPlatform());
QString shortcutKeyLabel(Qt::Key key, bool useSymbols);
// The label of the key with the primary modifier: "⌘X" on macOS, "Ctrl+X"
// elsewhere.
QString formatPrimaryModifierShortcut(
    Qt::Key key, bool shift = false, bool alt = false, ShortcutPlatform platform = hostShortcutPlatform());
