/*
 * Expands one list of rows into two shortcut tables, one for macOS and one for the other
 * platforms, and answers lookups from them. Both tables are built at the first request and then
 * stay unchanged for the life of the process. Labels and activators are found by id through a
 * single lookup, so what a control shows and what it binds come from the same row. The editor's
 * shortcut set mixes entries from the table with chords written out in place.
 */
#include "services/ide/ide_keymap.h"

namespace {

// The flags are positional: control, shift, alt, meta. key(Qt::Key_J, false, false, true) is
// therefore Alt+J. Nothing here is swapped per platform, so control stays the Ctrl key on macOS.
ShortcutActivator key(Qt::Key k, bool control = false, bool shift = false, bool alt = false, bool meta = false)
{
    return ShortcutActivator{k, control, shift, alt, meta};
}

// One row of both tables: the macOS activator and the others'.
struct KeymapRow {
    IdeKeyBindingId id;
    // Label and description point at string literals and are not owned; tableFor turns them into
    // QStrings.
    const char* label;
    const char* description;
    ShortcutActivator mac;
    ShortcutActivator other;
};

// The same chord on both platforms.
KeymapRow row(IdeKeyBindingId id, const char* label, const char* description, ShortcutActivator activator)
{
    return KeymapRow{id, label, description, activator, activator};
}

// The key with the primary modifier: Command on macOS, Ctrl elsewhere.
KeymapRow primaryRow(IdeKeyBindingId id, const char* label, const char* description, Qt::Key k, bool shift = false)
{
    // The platform is passed explicitly for each column, so both tables come out the same
    // whichever system the program runs on.
    return KeymapRow{id, label, description, ShortcutActivator::primary(k, shift, false, ShortcutPlatform::mac),
        ShortcutActivator::primary(k, shift, false, ShortcutPlatform::other)};
}

QList<IdeKeyBinding> tableFor(ShortcutPlatform platform)
{
    using Id = IdeKeyBindingId;
    // The order here is the order bindings() hands out. Each IdeKeyBindingId needs a row, and the
    // first row has a second role as the fallback of bindingFor, so moving another row to the top
    // changes that fallback.
    const KeymapRow rows[] = {
        primaryRow(Id::send, "Send message", "Send the AI prompt from the composer", Qt::Key_Return),
        primaryRow(Id::findInFile, "Find in file", "Search within the active editor", Qt::Key_F),
        primaryRow(Id::findInFiles, "Find in files", "Search across the project workspace", Qt::Key_F, true),
        primaryRow(Id::toggleComment, "Toggle line comment", "Comment or uncomment the current line(s)",
            Qt::Key_Slash),
        primaryRow(Id::save, "Save", "Save editor edits to disk", Qt::Key_S),
        row(Id::selectNextOccurrence, "Select next occurrence", "Expand selection to the next matching token",
            key(Qt::Key_J, false, false, true)),
        primaryRow(Id::duplicateLine, "Duplicate line", "Copy the current line below", Qt::Key_D),
        row(Id::goToDefinition, "Go to definition",
            "Jump to the symbol definition (F12 or Command/Ctrl-click in the editor)", key(Qt::Key_F12)),
        row(Id::findReferences, "Find references", "List all references to the symbol at the caret",
            key(Qt::Key_F12, false, true)),
        row(Id::renameSymbol, "Rename symbol", "Rename the symbol across the project", key(Qt::Key_F2)),
        primaryRow(Id::quickFix, "Quick fix", "Show code actions for the issue at the caret", Qt::Key_Period),
        row(Id::formatDocument, "Format document", "Format the active file with its language server",
            key(Qt::Key_F, false, true, true)),
        row(Id::triggerSuggest, "Trigger suggest", "Show completions and live templates at the caret",
            key(Qt::Key_Space, true)),
    };
    QList<IdeKeyBinding> table;
    for (const KeymapRow& r : rows) {
        table.append(IdeKeyBinding{r.id, QString::fromUtf8(r.label), QString::fromUtf8(r.description),
            platform == ShortcutPlatform::mac ? r.mac : r.other});
    }
    return table;
}

} // namespace

const QList<IdeKeyBinding>& IdeKeymap::bindings(ShortcutPlatform platform)
{
    // Both tables are built at the first call, whichever platform was asked for. Being static and
    // const, they let callers keep the returned reference.
    static const QList<IdeKeyBinding> mac = tableFor(ShortcutPlatform::mac);
    static const QList<IdeKeyBinding> other = tableFor(ShortcutPlatform::other);
    return platform == ShortcutPlatform::mac ? mac : other;
}

// The reference points into the static table and stays valid for the life of the process. The
// search is linear, which is enough for so short a table.
const IdeKeyBinding& IdeKeymap::bindingFor(IdeKeyBindingId id, ShortcutPlatform platform)
{
    const QList<IdeKeyBinding>& table = bindings(platform);
    for (const IdeKeyBinding& binding : table) {
        if (binding.id == id)
            return binding;
    }
    // Reached only for an id without a row. It returns the first binding, the one for sending a
    // message, so an enum value added without a row would show and bind that chord.
    return table.first();
}

ShortcutActivator IdeKeymap::activatorFor(IdeKeyBindingId id, ShortcutPlatform platform)
{
    return bindingFor(id, platform).activator;
}

QString IdeKeymap::formatActivator(const ShortcutActivator& activator, ShortcutPlatform platform)
{
    return formatShortcutActivator(activator, platform);
}

QString IdeKeymap::shortcutLabelFor(IdeKeyBindingId id, ShortcutPlatform platform)
{
    return formatActivator(activatorFor(id, platform), platform);
}

QString IdeKeymap::displayLabelFor(IdeKeyBindingId id, ShortcutPlatform platform)
{
    // One lookup serves both the name and the chord, so the two cannot come from different rows.
    const IdeKeyBinding& binding = bindingFor(id, platform);
    return binding.label + QStringLiteral(" — ") + formatActivator(binding.activator, platform);
}

// Does not consult the table: a chord shown through this stays the same when a row changes.
QString IdeKeymap::primaryModifierShortcut(Qt::Key k, bool shift, bool alt, ShortcutPlatform platform)
{
    return formatPrimaryModifierShortcut(k, shift, alt, platform);
}

ScrivelKeyboardShortcuts IdeKeymap::editorKeyboardShortcuts(ShortcutPlatform platform)
{
    // The fixed entries name the Ctrl key on every platform (⌃ on macOS,
    // where the Command chords come from the table).
    ScrivelKeyboardShortcuts s;
    s.goToDocumentStart = key(Qt::Key_Home, true);
    s.goToDocumentEnd = key(Qt::Key_End, true);
    s.selectToDocumentStart = key(Qt::Key_Home, true, true);
    s.selectToDocumentEnd = key(Qt::Key_End, true, true);
    // Entries set through activatorFor follow the table: this one is Command+D on macOS and Ctrl+D
    // elsewhere, and a changed row reaches the editor without an edit here.
    s.duplicateLine = activatorFor(IdeKeyBindingId::duplicateLine, platform);
    s.toggleComment = activatorFor(IdeKeyBindingId::toggleComment, platform);
    // The chords on Up and Down differ only in their modifiers: Ctrl+Shift moves the line, Shift
    // alone extends the selection and Shift+Alt adds a cursor. Check the other two groups before
    // changing one of them.
    s.moveLineUp = key(Qt::Key_Up, true, true);
    s.moveLineDown = key(Qt::Key_Down, true, true);
    s.deleteWordBackward = key(Qt::Key_Backspace, true);
    s.deleteWordForward = key(Qt::Key_Delete, true);
    s.moveWordLeft = key(Qt::Key_Left, true);
    s.moveWordRight = key(Qt::Key_Right, true);
    s.selectWordLeft = key(Qt::Key_Left, true, true);
    s.selectRight = key(Qt::Key_Right, false, true);
    s.selectLeft = key(Qt::Key_Left, false, true);
    s.selectUp = key(Qt::Key_Up, false, true);
    s.selectDown = key(Qt::Key_Down, false, true);
    s.selectWordRight = key(Qt::Key_Right, true, true);
    s.quickFix = activatorFor(IdeKeyBindingId::quickFix, platform);
    // Differs from the table's Ctrl+Space for suggestions only by Shift.
    s.signatureHelp = key(Qt::Key_Space, true, true);
    s.triggerSuggest = activatorFor(IdeKeyBindingId::triggerSuggest, platform);
    s.find = activatorFor(IdeKeyBindingId::findInFile, platform);
    // Fixed at Ctrl+H on macOS as well, while find just above follows the table and is Command+F
    // there.
    s.findAndReplace = key(Qt::Key_H, true);
    s.selectToLineStart = key(Qt::Key_Home, false, true);
    s.selectToLineEnd = key(Qt::Key_End, false, true);
    s.addCursorBelow = key(Qt::Key_Down, false, true, true);
    s.addCursorAbove = key(Qt::Key_Up, false, true, true);
    s.selectNextOccurrence = activatorFor(IdeKeyBindingId::selectNextOccurrence, platform);
    return s;
}
