#pragma once
// The six orders of the editor screen's zones and how each is built from two
// nested splits. Pure data: the shell builds its splits from arrangementFor.

#include "model/ide/ide_layout_zone_id.h"
#include "model/ide/ide_session_split_layout.h"

#include <QList>
#include <QString>

enum class IdeWorkspaceLayoutMode {
    explorerEditorAi,
    explorerAiEditor,
    editorExplorerAi,
    editorAiExplorer,
    aiExplorerEditor,
    aiEditorExplorer,
};

QString toText(IdeWorkspaceLayoutMode mode);

// How one mode is built. The outer split holds either the explorer/editor
// split and the assistant (role editorAssistant), or the editor and the pair
// of side panels (roles editorTrailing and editorLeading).
struct IdeWorkspaceArrangement {
    IdeSessionSplitRole outerRole = IdeSessionSplitRole::editorAssistant;
    double outerFraction = 0.25;
    IdeSplitResizePolicy outerPolicy = IdeSplitResizePolicy::flexLeading;
    bool outerReversed = false;
    // explorerEditor for the editorAssistant modes, else explorerAi or aiExplorer.
    IdeSessionSplitRole innerRole = IdeSessionSplitRole::explorerEditor;
    double innerFraction = 0.2;
    bool innerReversed = false;

    bool hasSidePair() const { return outerRole != IdeSessionSplitRole::editorAssistant; }
    // The zones from left to right.
    QList<IdeLayoutZoneId> drawingOrder() const;
};

class IdeWorkspaceLayoutHelper {
public:
    static IdeWorkspaceLayoutMode modeFor(const QList<IdeLayoutZoneId>& order);
    static IdeWorkspaceArrangement arrangementFor(IdeWorkspaceLayoutMode mode, bool explorerOnLeft);
};
