#pragma once
// The outcome of bringing another version into a work tree that may hold
// unsaved edits: applied cleanly, combined (conflicts resolved or a merge
// commit made), stopped at a conflict the user has to settle, or failed with a
// text.

#include <QString>
#include <QStringList>

#include <optional>

enum class GitReconcileKind { clean, combined, conflict, failed };

struct GitReconcileResult {
    GitReconcileKind kind = GitReconcileKind::clean;
    std::optional<QString> message; // the text for the user when conflict or failed
    QStringList conflictedPaths;    // the files still holding conflict markers (conflict)

    bool applied() const { return kind == GitReconcileKind::clean || kind == GitReconcileKind::combined; }
};
