#pragma once
// One branch of a project as the cloud remembers it: the ref document
// "Projects/<projectId>/GitRefs/<document id>" naming the branch's shared
// commit and the bundle that holds it. The document id is the branch name with
// every "/" as "__"; reading turns every "__" back into "/", so a branch whose
// name holds "__" comes back with "/" in its place (peers rely on these ids,
// so the form stays).

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct GitRefModel {
    QString branch;
    QString sha;        // empty when the document has none
    QString bundlePath; // empty when the document has none
    QDateTime updatedAt; // local time; the start of the epoch when unreadable
    std::optional<QString> pushedBy;

    static QString docIdForBranch(const QString& branch);
    static QString branchForDocId(const QString& documentId);

    // The four stored keys; `pushedBy` is left out when missing or empty.
    QVariantMap toMap() const;
    static GitRefModel fromMap(const QString& branch, const QVariantMap& map);

    bool operator==(const GitRefModel&) const = default;
};
