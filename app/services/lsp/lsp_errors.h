#pragma once
// One diagnostic of a language server: severity (1 error, 2 warning,
// 3 information, 4 hint), its range as the server sent it ({"start": {"line",
// "character"}, "end": {...}}), the message and the server's raw map.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

struct LspErrors {
    int severity = 1;
    QVariantMap range;
    QString message;
    QVariantMap raw;

    // The raw diagnostic with "severity", "range" and "message" set from the
    // fields; exactly those three when there is no raw map.
    QVariantMap toJson() const;
};

// The diagnostics of a publishDiagnostics notification, in order: entries
// that are not maps and entries whose severity is missing or below 1 are
// skipped; a missing message reads as empty.
QList<LspErrors> lspErrorsFromDiagnostics(const QVariantList& diagnostics);
