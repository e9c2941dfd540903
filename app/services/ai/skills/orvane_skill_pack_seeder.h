#pragma once
// The built-in skill pack set of the embedded backend: every asset path the
// skill catalogue names, written once into the local file store under
// "Skills/". The web packs carry real guidance written for this project; the
// other paths get short generated placeholders that keep the documents'
// shape (level-2 sections, whole templates). Pack texts are data for the
// agent's instructions: nothing runs or evaluates them.

#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class FileStore;
}

class OrvaneSkillPackSeeder {
public:
    // The text the built-in set holds for an asset path.
    static QString textFor(const QString& assetPath);
    // The written guidance for a path, none where the set has a placeholder.
    static std::optional<QString> guidanceFor(const QString& assetPath);

    // Writes every asset that the store does not hold yet; answers how many
    // were written, or none when the store failed.
    static QCoro::Task<std::optional<int>> seed(std::shared_ptr<orvane::platform::firebase::FileStore> store);

    OrvaneSkillPackSeeder() = delete;
};
