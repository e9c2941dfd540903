#pragma once
// The table of the IDE's keyboard shortcuts, one per platform: the macOS
// table binds the Command key (meta) where the other platforms' binds Ctrl
// (control). Every control that binds or shows one takes it from here, so
// changing a row changes it everywhere. Every operation answers for the
// platform the program runs on unless asked for another.

#include "services/scrivel/shortcut_label.h"

#include <QList>
#include <QString>

enum class IdeKeyBindingId {
    send,
    findInFile,
    findInFiles,
    toggleComment,
    save,
    selectNextOccurrence,
    duplicateLine,
    goToDefinition,
    findReferences,
    renameSymbol,
    quickFix,
    formatDocument,
    triggerSuggest,
};

struct IdeKeyBinding {
    IdeKeyBindingId id;
    QString label;
    QString description;
    ShortcutActivator activator;
};

class IdeKeymap {
public:
    static const QList<IdeKeyBinding>& bindings(ShortcutPlatform platform = hostShortcutPlatform());
    static const IdeKeyBinding& bindingFor(IdeKeyBindingId id, ShortcutPlatform platform = hostShortcutPlatform());
    static ShortcutActivator activatorFor(IdeKeyBindingId id, ShortcutPlatform platform = hostShortcutPlatform());
    static QString formatActivator(
        const ShortcutActivator& activator, ShortcutPlatform platform = hostShortcutPlatform());
    static QString shortcutLabelFor(IdeKeyBindingId id, ShortcutPlatform platform = hostShortcutPlatform());
    // "Save — ⌘S" on macOS, "Save — Ctrl+S" elsewhere.
    static QString displayLabelFor(IdeKeyBindingId id, ShortcutPlatform platform = hostShortcutPlatform());
    // The label of a shortcut outside the table: the key with the primary
    // modifier (Command on macOS, Ctrl elsewhere) and the given ones.
    static QString primaryModifierShortcut(
        Qt::Key key, bool shift = false, bool alt = false, ShortcutPlatform platform = hostShortcutPlatform());

    // The editor control's shortcut set as the editor host fills it: six
    // entries from this table, the others fixed.
    static ScrivelKeyboardShortcuts editorKeyboardShortcuts(ShortcutPlatform platform = hostShortcutPlatform());

    IdeKeymap() = delete;
};
