#pragma once
// One undo history per editor path, kept for the life of the process so that a
// file closed and opened again can still undo. Keys are normalised paths
// ("\" becomes "/"). UI thread only.

#include <QString>

#include <functional>

class UndoRedoController;

class IdeEditorUndoStackHelper {
public:
    // The path's history, created on first use.
    static UndoRedoController& controllerForPath(const QString& path);
    // The path's history when one exists.
    static UndoRedoController* existingControllerForPath(const QString& path);
    // Clears and forgets the path's history.
    static void discardPath(const QString& path);
    static void discardAll();
    // Re-keys every history through `mapping`. A history moved onto a key that
    // holds another one replaces it; the replaced one is cleared.
    static void remapPaths(const std::function<QString(const QString&)>& mapping);

    IdeEditorUndoStackHelper() = delete;
};
