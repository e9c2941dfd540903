#pragma once
// The product's confidential skill packs: the path test for where they live
// (in the app's asset tree, the Documents mirror, managed agent folders) and
// the read-only section of the security prompt that names them.

#include <QList>
#include <QString>

struct AiConfidentialPack {
    QString id;
    QString label;
    QString assetPath;
};

namespace AiConfidentialAssetCatalog {

const QList<AiConfidentialPack>& packs();
// Relative or absolute; never fails.
bool isConfidentialPath(const QString& path);
QString readOnlyPromptSection();

} // namespace AiConfidentialAssetCatalog
