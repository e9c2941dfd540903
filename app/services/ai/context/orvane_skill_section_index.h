#pragma once
// The skills of the open project cut into sections: a Markdown document at its
// level-2 headings, a template whole. Each section carries its tier, a slug,
// its topic tags and a token estimate; queries pick the sections of a skill,
// of a tier or of a set of tags. Built from texts already in RAM.
//
// The index reads the texts from `loader` and counts the sections' tokens with
// `tokens`; both must outlive it. The program holds one index (the skills'
// runtime, OrvaneSkillRuntime); a test makes its own.
//
// Within a skill a section key (tier + "#" + slug) stands for one section: when
// two sections cut from a skill share a key, the first is kept and the other is
// logged and left out.
//
// UI thread only.

#include "infra/async/generation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class AiTokenEstimator;
class OrvaneSkillContentLoader;

struct OrvaneSkillSection {
    QString skillId;
    QString tier;
    QString assetPath;
    QString slug;
    QString body;
    int tokens = 0;
    QStringList tags; // a set, in insertion order

    QString key() const { return tier + QLatin1Char('#') + slug; }
    bool isTemplate() const { return !assetPath.toLower().endsWith(QLatin1String(".md")); }
    QString toString() const;
};

namespace AiSkillSectionTags {
QStringList forSection(const QString& assetPath, const QString& skillId, const QString& tierName);
}

class OrvaneSkillSectionIndex {
public:
    OrvaneSkillSectionIndex(OrvaneSkillContentLoader& loader, AiTokenEstimator& tokens);
    OrvaneSkillSectionIndex(const OrvaneSkillSectionIndex&) = delete;
    OrvaneSkillSectionIndex& operator=(const OrvaneSkillSectionIndex&) = delete;

    // What the sections' tokens are counted with (custom skills' sections too).
    AiTokenEstimator& tokens() const { return m_tokens; }

    QCoro::Task<void> rebuildForSkills(QString projectTypeId, QStringList skillIds);
    void clearSync();
    QCoro::Task<void> clear();
    // Throws std::runtime_error while the index is empty.
    QCoro::Task<void> ensureBuilt();
    bool isEmpty() const { return m_sections.isEmpty(); }

    QList<OrvaneSkillSection> sectionsFor(const QString& skillId) const;
    QList<OrvaneSkillSection> sectionsInTier(const QString& skillId, const QString& tierName) const;
    QList<OrvaneSkillSection> coreSectionsFor(const QString& skillId) const;
    QList<OrvaneSkillSection> sectionsMatchingTags(const QString& skillId, const QStringList& tags) const;
    QString summaryFor(const QList<OrvaneSkillSection>& sections, const QString& skillId) const;
    static QString cacheKeyFor(const QString& projectTypeId, const QList<OrvaneSkillSection>& sections,
                               const QString& skillId);

    // Exposed for the tests of the cutting rules.
    static QList<OrvaneSkillSection> splitAsset(AiTokenEstimator& tokens, const QString& text, const QString& assetPath, const QString& skillId,
                                                const QString& tierName);
    static QString slugify(const QString& text);
    static QString slugFromAssetPath(const QString& assetPath);

private:
    OrvaneSkillContentLoader& m_loader;
    AiTokenEstimator& m_tokens;
    QHash<QString, QHash<QString, OrvaneSkillSection>> m_sections;
    QHash<QString, QStringList> m_order;
    Generation m_generation;
};
