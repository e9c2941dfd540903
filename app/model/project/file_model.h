#pragma once
// One project file held in memory by the assistant and the preview. Never read
// from a document; its map form serves diagnostics only.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

struct FileModel {
    QString uid;       // the project-relative path with every "/" as "__"
    QString projectId;
    QString path;      // project-relative, "/" separators
    QString content;
    QString language;  // the editor's language id
    QDateTime updatedAt;

    QVariantMap toMap() const
    {
        return {{QStringLiteral("uid"), uid},           {QStringLiteral("projectId"), projectId},
                {QStringLiteral("path"), path},         {QStringLiteral("content"), content},
                {QStringLiteral("language"), language}, {QStringLiteral("updatedAt"), updatedAt}};
    }
    bool operator==(const FileModel&) const = default;
};
