#pragma once
// The table of the IDE's keyboard shortcuts. Every control that binds or
// shows one takes it from here, so changing a row changes it everywhere.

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
    static const QList<IdeKeyBinding>& bindings();
    static const IdeKeyBinding& bindingFor(IdeKeyBindingId id);
    static ShortcutActivator activatorFor(IdeKeyBindingId id);
    static QString formatActivator(const ShortcutActivator& activator);
    static QString shortcutLabelFor(IdeKeyBindingId id);
    // "Save — ⌘S".
    static QString displayLabelFor(IdeKeyBindingId id);
    static QString primaryModifierShortcut(Qt::Key key, bool shift = false, bool alt = false);

    // The editor control's shortcut set as the editor host fills it: five
    // entries from this table, the others fixed.
    static ScrivelKeyboardShortcuts editorKeyboardShortcuts();

    IdeKeymap() = delete;
};
