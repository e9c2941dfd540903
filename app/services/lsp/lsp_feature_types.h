#pragma once
// The answers of a language server's feature requests in the editor's form.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct LspSignatureHelps {
    int activeParameter = -1;
    QString documentation;
    QString label;
    QList<QVariantMap> parameters;
    static LspSignatureHelps fromResult(const QVariant& result);
    bool operator==(const LspSignatureHelps&) const = default;
};
