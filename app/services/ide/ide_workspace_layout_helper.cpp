// The six orders of the editor screen's zones and how each is built from two nested splits.
#include "services/ide/ide_workspace_layout_helper.h"

#include "model/ide/ide_user_config_model.h"

#include <QStringList>


// The mode's numeric value is the index into the names, so the array must keep the order of the
// enum and grow with it.
QString toText(IdeWorkspaceLayoutMode mode)
{
    static const char* const names[] = {"explorerEditorAi", "explorerAiEditor", "editorExplorerAi",
                                        "editorAiExplorer", "aiExplorerEditor", "aiEditorExplorer"};
    return QStringLiteral("IdeWorkspaceLayoutMode.") + QLatin1String(names[int(mode)]);
}

// The order is turned into a comma-separated key of storage ids and looked up, so the table's
// texts must match what storageId returns. Explorer, editor, ai gives "explorer,editor,ai".
IdeWorkspaceLayoutMode IdeWorkspaceLayoutHelper::modeFor(const QList<IdeLayoutZoneId>& order)
{
    QStringList names;
    for (IdeLayoutZoneId zone : order)
        names << IdeLayoutZoneIds::storageId(zone);
    const QString key = names.join(QLatin1Char(','));
    static const QList<std::pair<QString, IdeWorkspaceLayoutMode>> table{
        {QStringLiteral("explorer,editor,ai"), IdeWorkspaceLayoutMode::explorerEditorAi},
        {QStringLiteral("explorer,ai,editor"), IdeWorkspaceLayoutMode::explorerAiEditor},
        {QStringLiteral("editor,explorer,ai"), IdeWorkspaceLayoutMode::editorExplorerAi},
        {QStringLiteral("editor,ai,explorer"), IdeWorkspaceLayoutMode::editorAiExplorer},
        {QStringLiteral("ai,explorer,editor"), IdeWorkspaceLayoutMode::aiExplorerEditor},
        {QStringLiteral("ai,editor,explorer"), IdeWorkspaceLayoutMode::aiEditorExplorer},
    };
    for (const auto& [name, mode] : table) {
        if (name == key)
            return mode;
    }
    // A list that is empty, too short, or repeats a zone matches no entry and falls back to this
    // mode.
    return IdeWorkspaceLayoutMode::explorerEditorAi;
}

// When the editor is in the middle, it is paired with the explorer and the assistant takes the
// outer split. When the editor is at an edge, the two side panels form the inner pair instead.
IdeWorkspaceArrangement IdeWorkspaceLayoutHelper::arrangementFor(IdeWorkspaceLayoutMode mode, bool explorerOnLeft)
{
    using Role = IdeSessionSplitRole;
    IdeWorkspaceArrangement a;
    switch (mode) {
    case IdeWorkspaceLayoutMode::explorerEditorAi:
    case IdeWorkspaceLayoutMode::aiEditorExplorer:
        a.outerRole = Role::editorAssistant;
        a.outerFraction = 0.25;
        a.outerPolicy = IdeSplitResizePolicy::flexLeading;
        // The same two splits serve both modes; reversing the outer one moves the assistant from
        // right to left.
        a.outerReversed = mode == IdeWorkspaceLayoutMode::aiEditorExplorer;
        a.innerRole = Role::explorerEditor;
        a.innerFraction = 0.2;
        // Only these two modes read explorerOnLeft, and it alone decides the inner order. For
        // aiEditorExplorer it has to be false: true would draw ai, explorer, editor.
        a.innerReversed = !explorerOnLeft;
        return a;
    case IdeWorkspaceLayoutMode::explorerAiEditor:
    case IdeWorkspaceLayoutMode::aiExplorerEditor:
        a.outerRole = Role::editorTrailing;
        break;
    case IdeWorkspaceLayoutMode::editorExplorerAi:
    case IdeWorkspaceLayoutMode::editorAiExplorer:
        a.outerRole = Role::editorLeading;
        break;
    }
    // The middle-editor modes have returned by now, so what follows concerns the side pair alone.
    a.outerPolicy = IdeSplitResizePolicy::symmetric;
    // This asks which panel comes first within the pair, whichever side the editor is on.
    const bool explorerLeadsPair =
        mode == IdeWorkspaceLayoutMode::explorerAiEditor || mode == IdeWorkspaceLayoutMode::editorExplorerAi;
    // Outer and inner fractions follow the leading panel: 0.2 each when the explorer leads, 0.25
    // each when the assistant does. For editorAiExplorer both are 0.25.
    a.outerFraction = explorerLeadsPair ? 0.2 : 0.25;
    a.innerRole = explorerLeadsPair ? Role::explorerAi : Role::aiExplorer;
    a.innerFraction = explorerLeadsPair ? 0.2 : 0.25;
    return a;
}

// The inner pair is ordered first and the remaining zone is then put before or after it. For
// aiExplorerEditor the pair is ai, explorer, and the trailing editor completes it.
QList<IdeLayoutZoneId> IdeWorkspaceArrangement::drawingOrder() const
{
    using Zone = IdeLayoutZoneId;
    QList<Zone> inner;
    // innerReversed counts only for this role; the side pairs carry their order in the role
    // itself.
    if (innerRole == IdeSessionSplitRole::explorerEditor)
        inner = innerReversed ? QList<Zone>{Zone::editor, Zone::explorer} : QList<Zone>{Zone::explorer, Zone::editor};
    else if (innerRole == IdeSessionSplitRole::explorerAi)
        inner = {Zone::explorer, Zone::ai};
    else
        inner = {Zone::ai, Zone::explorer};
    switch (outerRole) {
    case IdeSessionSplitRole::editorAssistant:
        return outerReversed ? QList<Zone>{Zone::ai} + inner : inner + QList<Zone>{Zone::ai};
    case IdeSessionSplitRole::editorTrailing:
        return inner + QList<Zone>{Zone::editor};
    // editorLeading is handled here, with the editor before the pair.
    default:
        return QList<Zone>{Zone::editor} + inner;
    }
}
