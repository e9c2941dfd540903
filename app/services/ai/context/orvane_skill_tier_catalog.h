#pragma once
// Which documents make up each built-in skill, in which tiers and order, and
// where a skill asset lives in the cloud file store and in local mirrors.
// Pure tables and string functions.
//
// A skill asset path is "assets/skills/" followed by a path below the skill
// root, always with forward slashes.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

enum class OrvaneSkillTier { core, bootstrap, scaffold, infra, featureDocs, functions, utils, ui };
enum class OrvaneSkillProfile { web, flutterApp, flutterGame };

// "OrvaneSkillTier.core" …
QString toString(OrvaneSkillTier tier);
// The bare name: "core", "featureDocs" …
QString tierName(OrvaneSkillTier tier);
// "OrvaneSkillProfile.web" …
QString toString(OrvaneSkillProfile profile);
// The bare name: "web", "flutterApp", "flutterGame".
QString profileName(OrvaneSkillProfile profile);

struct OrvaneSkillTierAssetEntry {
    QString tier; // the tier's bare name
    QString assetPath;

    bool operator==(const OrvaneSkillTierAssetEntry&) const = default;
};

// A path that is not a skill asset path was given where one is needed.
class OrvaneSkillPathError : public std::invalid_argument {
public:
    explicit OrvaneSkillPathError(QString value);
    QString name() const { return QStringLiteral("assetPath"); }
    QString message() const { return QStringLiteral("must start with assets/skills/"); }
    const QString& value() const { return m_value; }

private:
    QString m_value;
};

class OrvaneSkillCloudPaths {
public:
    static inline const QString assetPrefix = QStringLiteral("assets/skills/");
    static inline const QString storagePrefix = QStringLiteral("Skills/");

    // Backslashes become "/", surrounding white space goes.
    static QString normalizeAssetPath(const QString& path);
    static bool isSkillAssetPath(const QString& path);
    // "assets/skills/web/SKILL.md" -> "Skills/web/SKILL.md"; throws OrvaneSkillPathError.
    static QString storagePathForAsset(const QString& path);
    // "assets/skills/web/SKILL.md" -> "web/SKILL.md"; throws OrvaneSkillPathError.
    static QString localRelativeForAsset(const QString& path);

    OrvaneSkillCloudPaths() = delete;
};

class OrvaneSkillTierCatalog {
public:
    // The one design-engineering guide, shared by two add-ons.
    static inline const QString designEngineeringGuide =
        QStringLiteral("assets/skills/vendor/halden/design_engineering.md");
    // The cinematic stack's scroll engine: read through the loader, in no tier.
    static inline const QString cinematicScrubEngine =
        QStringLiteral("assets/skills/web/cinematic/templates/scrub-engine.js.txt");

    static std::optional<OrvaneSkillProfile> profileFor(const QString& projectTypeId, const QString& skillId);
    static QList<OrvaneSkillTierAssetEntry> tieredAssetsFor(const QString& projectTypeId, const QString& skillId);
    // The tiers a profile walks, in order.
    static QList<OrvaneSkillTier> tierOrderFor(OrvaneSkillProfile profile);
    // Every path of every built-in skill, each once (the tier lists of the
    // three profiles, the add-ons and the scrub engine).
    static QList<QString> allAssetPaths();

    OrvaneSkillTierCatalog() = delete;
};
