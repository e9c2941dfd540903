/*
 * Translates between Qt's modifier flags and the editor's four, matches key events against
 * activators and writes their labels. The platform is a parameter throughout, so the conventions
 * of one platform can be produced on another; accepts() is the exception and reads events by the
 * host's rules.
 */
#include "services/scrivel/shortcut_label.h"

#include <QKeyEvent>
#include <QKeySequence>

EditorModifiers EditorModifiers::of(Qt::KeyboardModifiers modifiers, ShortcutPlatform platform)
{
    const bool qtControl = modifiers.testFlag(Qt::ControlModifier);
    const bool qtMeta = modifiers.testFlag(Qt::MetaModifier);
    const bool mac = platform == ShortcutPlatform::mac;
    // On macOS the two flags trade places: a Command press arrives as Qt::ControlModifier and
    // becomes meta, while the Ctrl key arrives as Qt::MetaModifier and becomes control.
    return EditorModifiers{mac ? qtMeta : qtControl, modifiers.testFlag(Qt::ShiftModifier),
        modifiers.testFlag(Qt::AltModifier), mac ? qtControl : qtMeta};
}

ShortcutActivator ShortcutActivator::primary(Qt::Key key, bool shift, bool alt, ShortcutPlatform platform)
{
    const bool mac = platform == ShortcutPlatform::mac;
    return ShortcutActivator{key, !mac, shift, alt, mac};
}

bool ShortcutActivator::accepts(const QKeyEvent& event) const
{
    if (event.type() != QEvent::KeyPress || event.key() != key)
        return false;
    const EditorModifiers held = EditorModifiers::of(event.modifiers());
    // All four flags must agree, so an activator for Ctrl+F does not also take Ctrl+Shift+F.
    return held.control == control && held.shift == shift && held.alt == alt && held.meta == meta;
}

// The inverse of EditorModifiers::of. Both must use the same mapping, or a shortcut registered
// with Qt would answer to other keys than accepts() does.
Qt::KeyboardModifiers ShortcutActivator::qtModifiers(ShortcutPlatform platform) const
{
    const bool mac = platform == ShortcutPlatform::mac;
    Qt::KeyboardModifiers out;
    if (control)
        out |= mac ? Qt::MetaModifier : Qt::ControlModifier;
    if (meta)
        out |= mac ? Qt::ControlModifier : Qt::MetaModifier;
    if (shift)
        out |= Qt::ShiftModifier;
    if (alt)
        out |= Qt::AltModifier;
    return out;
}

QString shortcutKeyLabel(Qt::Key key, bool useSymbols)
{
    switch (key) {
    // The main and the keypad key share a label, though accepts() still tells them apart by key
    // code.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return useSymbols ? QStringLiteral("↩") : QStringLiteral("Enter");
    case Qt::Key_Escape:
        return useSymbols ? QStringLiteral("esc") : QStringLiteral("Esc");
    case Qt::Key_Backspace:
        return useSymbols ? QStringLiteral("⌫") : QStringLiteral("Backspace");
    case Qt::Key_Delete:
        return useSymbols ? QStringLiteral("⌦") : QStringLiteral("Del");
    case Qt::Key_Slash:
        return QStringLiteral("/");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Up:
        return QStringLiteral("↑");
    case Qt::Key_Down:
        return QStringLiteral("↓");
    case Qt::Key_Left:
        return QStringLiteral("←");
    case Qt::Key_Right:
        return QStringLiteral("→");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    default: {
        // PortableText does not depend on the user's language, so these labels stay the same under
        // every locale.
        const QString label = QKeySequence(key).toString(QKeySequence::PortableText);
        return label.size() == 1 ? label.toUpper() : label;
    }
    }
}

QString formatShortcutActivator(const ShortcutActivator& activator, ShortcutPlatform platform)
{
    QString out;
    if (platform == ShortcutPlatform::mac) {
        if (activator.control)
            out += QStringLiteral("⌃");
        if (activator.alt)
            out += QStringLiteral("⌥");
        if (activator.shift)
            out += QStringLiteral("⇧");
        if (activator.meta)
            out += QStringLiteral("⌘");
        // The symbols follow one another without a separator, the key last: control, shift and F
        // give "⌃⇧F".
        return out + shortcutKeyLabel(activator.key, true);
    }
    // The order Qt's own key sequences are written in.
    if (activator.control)
        out += QStringLiteral("Ctrl+");
    if (activator.alt)
        out += QStringLiteral("Alt+");
    if (activator.shift)
        out += QStringLiteral("Shift+");
    if (activator.meta)
        out += QStringLiteral("Meta+");
    return out + shortcutKeyLabel(activator.key, false);
}

QString formatPrimaryModifierShortcut(Qt::Key key, bool shift, bool alt, ShortcutPlatform platform)
{
    // The platform goes to both calls, since it decides which modifier is set as well as how it is
    // written. The slash key gives "⌘/" on macOS and "Ctrl+/" elsewhere.
    return formatShortcutActivator(ShortcutActivator::primary(key, shift, alt, platform), platform);
}
