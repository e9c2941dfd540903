#pragma once
// The outcome of bringing another version into a work tree that may hold
// unsaved edits: applied cleanly, combined (conflicts resolved or a merge
// commit made), or failed with a text.

#include <QString>

#include <optional>

enum class GitReconcileKind { clean, combined, failed };

struct GitReconcileResult {
    GitReconcileKind kind = GitReconcileKind::clean;
    std::optional<QString> message; // the failure text when failed

    bool applied() const { return kind != GitReconcileKind::failed; }
};
