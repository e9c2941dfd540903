#include "services/ide/ide_keymap.h"

namespace {

ShortcutActivator key(Qt::Key k, bool control = false, bool shift = false, bool alt = false, bool meta = false)
{
    return ShortcutActivator{k, control, shift, alt, meta};
}

} // namespace

const QList<IdeKeyBinding>& IdeKeymap::bindings()
{
    static const QList<IdeKeyBinding> table{
        {IdeKeyBindingId::send, QStringLiteral("Send message"), QStringLiteral("Send the AI prompt from the composer"),
            key(Qt::Key_Return, false, false, false, true)},
        {IdeKeyBindingId::findInFile, QStringLiteral("Find in file"), QStringLiteral("Search within the active editor"),
            key(Qt::Key_F, false, false, false, true)},
        {IdeKeyBindingId::findInFiles, QStringLiteral("Find in files"),
            QStringLiteral("Search across the project workspace"), key(Qt::Key_F, false, true, false, true)},
        {IdeKeyBindingId::toggleComment, QStringLiteral("Toggle line comment"),
            QStringLiteral("Comment or uncomment the current line(s)"), key(Qt::Key_Slash, false, false, false, true)},
        {IdeKeyBindingId::save, QStringLiteral("Save"), QStringLiteral("Save editor edits to disk"),
            key(Qt::Key_S, false, false, false, true)},
        {IdeKeyBindingId::selectNextOccurrence, QStringLiteral("Select next occurrence"),
            QStringLiteral("Expand selection to the next matching token"), key(Qt::Key_J, false, false, true)},
        {IdeKeyBindingId::duplicateLine, QStringLiteral("Duplicate line"), QStringLiteral("Copy the current line below"),
            key(Qt::Key_D, false, false, false, true)},
        {IdeKeyBindingId::goToDefinition, QStringLiteral("Go to definition"),
            QStringLiteral("Jump to the symbol definition (F12 or Command/Ctrl-click in the editor)"), key(Qt::Key_F12)},
        {IdeKeyBindingId::findReferences, QStringLiteral("Find references"),
            QStringLiteral("List all references to the symbol at the caret"), key(Qt::Key_F12, false, true)},
        {IdeKeyBindingId::renameSymbol, QStringLiteral("Rename symbol"),
            QStringLiteral("Rename the symbol across the project"), key(Qt::Key_F2)},
        {IdeKeyBindingId::quickFix, QStringLiteral("Quick fix"),
            QStringLiteral("Show code actions for the issue at the caret"), key(Qt::Key_Period, false, false, false, true)},
        {IdeKeyBindingId::formatDocument, QStringLiteral("Format document"),
            QStringLiteral("Format the active file with its language server"), key(Qt::Key_F, false, true, true)},
        {IdeKeyBindingId::triggerSuggest, QStringLiteral("Trigger suggest"),
            QStringLiteral("Show completions and live templates at the caret"), key(Qt::Key_Space, true)},
    };
    return table;
}

const IdeKeyBinding& IdeKeymap::bindingFor(IdeKeyBindingId id)
{
    for (const IdeKeyBinding& binding : bindings()) {
        if (binding.id == id)
            return binding;
    }
    return bindings().first();
}

ShortcutActivator IdeKeymap::activatorFor(IdeKeyBindingId id)
{
    return bindingFor(id).activator;
}

QString IdeKeymap::formatActivator(const ShortcutActivator& activator)
{
    return formatShortcutActivator(activator);
}

QString IdeKeymap::shortcutLabelFor(IdeKeyBindingId id)
{
    return formatActivator(activatorFor(id));
}

QString IdeKeymap::displayLabelFor(IdeKeyBindingId id)
{
    const IdeKeyBinding& binding = bindingFor(id);
    return binding.label + QStringLiteral(" — ") + formatActivator(binding.activator);
}

QString IdeKeymap::primaryModifierShortcut(Qt::Key k, bool shift, bool alt)
{
    return formatPrimaryModifierShortcut(k, shift, alt);
}

ScrivelKeyboardShortcuts IdeKeymap::editorKeyboardShortcuts()
{
    ScrivelKeyboardShortcuts s;
    s.goToDocumentStart = key(Qt::Key_Home, true);
    s.goToDocumentEnd = key(Qt::Key_End, true);
    s.selectToDocumentStart = key(Qt::Key_Home, true, true);
    s.selectToDocumentEnd = key(Qt::Key_End, true, true);
    s.duplicateLine = activatorFor(IdeKeyBindingId::duplicateLine);
    s.toggleComment = activatorFor(IdeKeyBindingId::toggleComment);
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
    s.quickFix = activatorFor(IdeKeyBindingId::quickFix);
    s.signatureHelp = key(Qt::Key_Space, true, true);
    s.triggerSuggest = activatorFor(IdeKeyBindingId::triggerSuggest);
    s.find = activatorFor(IdeKeyBindingId::findInFile);
    s.findAndReplace = key(Qt::Key_H, true);
    s.selectToLineStart = key(Qt::Key_Home, false, true);
    s.selectToLineEnd = key(Qt::Key_End, false, true);
    s.addCursorBelow = key(Qt::Key_Down, false, true, true);
    s.addCursorAbove = key(Qt::Key_Up, false, true, true);
    return s;
}
