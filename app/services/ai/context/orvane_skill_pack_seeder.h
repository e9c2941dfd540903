#pragma once
// The built-in skill packs as the program ships them: the written guidance for
// the web and Flutter stacks it creates, written once into the embedded
// backend's file store under "Skills/". The catalogue names more documents
// than the set holds; those are not written, and a skill without any written
// document ships no pack, so it is left out of turns. Pack texts are data for
// the agent's instructions: nothing runs or evaluates them.

#include "services/ai/context/orvane_skill_tier_catalog.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class FileStore;
}

class OrvaneSkillPackSeeder {
public:
    // The written guidance for a path; none for a document the set does not hold.
    static std::optional<QString> guidanceFor(const QString& assetPath);
    // The catalogue's entries of a skill that the set holds, in catalogue order.
    static QList<OrvaneSkillTierAssetEntry> shippedAssetsFor(const QString& projectTypeId, const QString& skillId);
    // Whether a stored text is one of the placeholder documents that earlier
    // versions wrote for paths without guidance.
    static bool isEarlierStandIn(const QByteArray& text);

    // Writes every shipped document that the store does not hold yet, and
    // replaces or removes the placeholders of earlier versions; answers how many
    // documents were written, or none when the store failed.
    static QCoro::Task<std::optional<int>> seed(std::shared_ptr<orvane::platform::firebase::FileStore> store);

    // The seeding of a start, which holds no screen back: `seedLater` keeps the
    // store, `beginPending` starts its seeding (once the first screen is drawn),
    // and `ready` waits for it, starting it first if it was not yet (a reader
    // of the packs never finds them half written). Without a kept store,
    // `ready` ends at once.
    static void seedLater(std::shared_ptr<orvane::platform::firebase::FileStore> store);
    static void beginPending();
    static QCoro::Task<void> ready();

    OrvaneSkillPackSeeder() = delete;
};
