/*
 * Cuts skill files into sections, tags them and keeps them in RAM per skill, so that a prompt can
 * take parts of a skill instead of the whole. A rebuild loads the assets one after another, splits
 * each one and publishes a skill once all its assets are in; the lookups then filter that stored
 * list by tier or tag. Clearing and rebuilding share a generation counter, which stops a build
 * that was overtaken while it waited for a load. Lookups before a build find nothing, and
 * ensureBuilt turns that state into an error.
 */
#include "services/ai/context/orvane_skill_section_index.h"

#include "services/ai/core/ai_token_estimator.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/orvane_skill_content_loader.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Leading white space stays, unlike with QString::trimmed, so an indented first line keeps its
// indent. Text of white space alone becomes empty.
QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Several rules may give the same tag; it is kept once, at the place where it was first added.
void addTag(QStringList& tags, const char* tag)
{
    const QString value = QString::fromLatin1(tag);
    if (!tags.contains(value))
        tags.append(value);
}

// The comparison is case-sensitive, so the caller passes text already in lower case.
bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char* part) { return text.contains(QLatin1String(part)); });
}

// Tags come from path, skill and tier, not from the heading, so all sections of one file carry the
// same tags.
OrvaneSkillSection makeSection(const QString& skillId, const QString& tier, const QString& assetPath,
                               const QString& slug, const QString& body, int tokens)
{
    return OrvaneSkillSection{skillId, tier, assetPath, slug, body, tokens,
                              AiSkillSectionTags::forSection(assetPath, skillId, tier)};
}

} // namespace

QString OrvaneSkillSection::toString() const
{
    return QStringLiteral("OrvaneSkillSection(%1, %2, tags={%3}, %4t)")
        .arg(skillId, key(), tags.join(QStringLiteral(", ")))
        .arg(tokens);
}

// The rules are independent and add up, and a section that meets none has no tags. For example,
// tier "featureDocs" with a path ending in "/database.md" gives just "architecture", if neither
// the skill id nor the rest of the path meets another rule.
QStringList AiSkillSectionTags::forSection(const QString& assetPath, const QString& skillId, const QString& tierName)
{
    // Path and tier are lowered and backslashes turned, so "SKILL.md" meets "/skill.md". The skill
    // id is compared as it comes.
    const QString p = QString(assetPath).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    const QString t = tierName.toLower();
    const QString& s = skillId;
    QStringList tags;
    if (t == QLatin1String("core") || p.contains(QLatin1String("/skill.md")) || p.endsWith(QLatin1String("projects.md")) ||
        p.endsWith(QLatin1String("tiers.md")))
        addTag(tags, "core");
    if (t == QLatin1String("ui") || containsAny(p, {"visual_design", "webflow_parity", "/families/", "/recipes/",
                                                    "components.md", "animations.md", "/loading/", "loading_view"}))
        addTag(tags, "ui");
    if (t == QLatin1String("scaffold") || p.contains(QLatin1String("scaffold.md")))
        addTag(tags, "scaffold");
    if (t == QLatin1String("bootstrap") || p.contains(QLatin1String("/bootstrap/"))) {
        addTag(tags, "bootstrap");
        // Bootstrap files also answer a request for "scaffold"; addTag drops the repeat if the
        // rule above has already added it.
        addTag(tags, "scaffold");
    }
    if (t == QLatin1String("featuredocs") ||
        containsAny(p, {"architecture.md", "database.md", "performance.md", "accessibility.md", "pwa.md"}))
        addTag(tags, "architecture");
    if (t == QLatin1String("functions") || p.contains(QLatin1String("functions.md")))
        addTag(tags, "functions");
    if (t == QLatin1String("utils") || p.contains(QLatin1String("/utils/")))
        addTag(tags, "utils");
    if (t == QLatin1String("infra") || p.contains(QLatin1String("/remote/")) || p.contains(QLatin1String("locale")))
        addTag(tags, "infra");
    if (s.startsWith(QLatin1String("ux_ui_")) || p.contains(QLatin1String("/ux_ui")) ||
        p.contains(QLatin1String("/vendor/"))) {
        addTag(tags, "ux");
        addTag(tags, "ui");
    }
    if (s == QLatin1String("design_skill") || p.contains(QLatin1String("/design/"))) {
        addTag(tags, "ui");
        addTag(tags, "ux");
    }
    if (s == QLatin1String("threejs_skill") || p.contains(QLatin1String("/skills/threejs/")))
        addTag(tags, "threejs");
    if (p.contains(QLatin1String("verify")) || p.contains(QLatin1String("test_policy")))
        addTag(tags, "verify");
    return tags;
}

// Turns a heading into lower-case words joined by hyphens: "What's New?" loses its apostrophe,
// becomes "whats-new-" and ends as "whats-new". Text without any ASCII letter or digit gives
// "section".
QString OrvaneSkillSectionIndex::slugify(const QString& text)
{
    static const QRegularExpression removed(QStringLiteral("[`'\"]"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    QString slug = text.toLower().trimmed();
    // Quotes go before the hyphen step; otherwise "what's" would become "what-s".
    slug.remove(removed);
    slug.replace(others, QStringLiteral("-"));
    slug.remove(edges);
    if (slug.isEmpty())
        return QStringLiteral("section");
    return slug.left(60);
}

QString OrvaneSkillSectionIndex::slugFromAssetPath(const QString& assetPath)
{
    QString name = assetPath.section(QLatin1Char('/'), -1);
    // The longest suffix is tried first and only one is cut: "main_view.dart.txt" gives
    // "main-view", while trying ".txt" first would leave "main-view-dart".
    for (const char* suffix : {".dart.txt", ".md", ".txt"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    }
    return slugify(name);
}

// Returns at least one section for each asset, even an empty one. In Markdown a new section starts
// at each "## " line; "### " lines stay inside, since their third character is not a space. "# A",
// "intro", "## Setup", "x" gives two sections: the first two lines under the file's slug, the rest
// under "setup".
QList<OrvaneSkillSection> OrvaneSkillSectionIndex::splitAsset(AiTokenEstimator& tokens, const QString& text, const QString& assetPath,
                                                              const QString& skillId, const QString& tierName)
{
    QList<OrvaneSkillSection> sections;
    const QString fileSlug = slugFromAssetPath(assetPath);
    // Other files are not split; the whole text goes into one fenced block under a heading with
    // its name and path.
    if (!assetPath.endsWith(QLatin1String(".md"))) {
        const QString body = QStringLiteral("### ") + assetPath.section(QLatin1Char('/'), -1) + QStringLiteral(" (`") +
                             assetPath + QStringLiteral("`)\n\n```\n") + text + QStringLiteral("\n```");
        sections.append(makeSection(skillId, tierName, assetPath, fileSlug, body, tokens.estimate(body)));
        return sections;
    }
    QString buffer;
    QString slug = fileSlug;
    bool preamble = true;
    const auto flush = [&] {
        // Blank text before the first heading is dropped. After that, a section is kept even if it
        // is only a heading.
        if (!buffer.trimmed().isEmpty() || !preamble)
            sections.append(makeSection(skillId, tierName, assetPath, slug, trimmedRight(buffer), tokens.estimate(buffer)));
        buffer.clear();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## "))) {
            // Must run before the slug changes, because the buffer still belongs to the section
            // that just ended.
            flush();
            slug = slugify(line.mid(3).trimmed());
            preamble = false;
        }
        buffer += line;
        buffer += QLatin1Char('\n');
    }
    flush();
    // Only an asset of nothing but white space gets here.
    if (sections.isEmpty())
        sections.append(makeSection(skillId, tierName, assetPath, fileSlug, trimmedRight(text), tokens.estimate(text)));
    return sections;
}

// OrvaneSkillRuntime declares the loader and the estimator before the index, so both are destroyed
// after it.
OrvaneSkillSectionIndex::OrvaneSkillSectionIndex(OrvaneSkillContentLoader& loader, AiTokenEstimator& tokens)
    : m_loader(loader), m_tokens(tokens)
{
}

// The parameters are taken by value because the coroutine still reads them after it has been
// suspended, when the caller's own strings may be gone.
QCoro::Task<void> OrvaneSkillSectionIndex::rebuildForSkills(QString projectTypeId, QStringList skillIds)
{
    clearSync();
    // Read after clearSync, which moves the generation on; a number taken before it would make
    // this build look overtaken at its first check.
    const quint64 generation = m_generation.current();
    for (const QString& skillId : skillIds) {
        const QList<OrvaneSkillTierAssetEntry> entries = OrvaneSkillPackSeeder::shippedAssetsFor(projectTypeId, skillId);
        if (entries.isEmpty())
            continue;
        QHash<QString, OrvaneSkillSection> byKey;
        QStringList order;
        for (const OrvaneSkillTierAssetEntry& entry : entries) {
            QCoro::Task<QString> loading = m_loader.loadString(entry.assetPath);
            const QString text = co_await loading;
            // Cleared or rebuilt meanwhile: this build is no longer wanted.
            if (!m_generation.isCurrent(generation))
                co_return;
            for (const OrvaneSkillSection& section : splitAsset(m_tokens, text, entry.assetPath, skillId, entry.tier)) {
                const QString key = section.key();
                if (byKey.contains(key)) {
                    qCInfo(lcSkills).noquote() << "OrvaneSkillSectionIndex: duplicate section" << key << "of" << skillId
                                         << "in" << entry.assetPath << "left out; the first one is kept";
                    continue;
                }
                byKey.insert(key, section);
                order.append(key);
            }
        }
        // Stored only when all assets of the skill are in, so a lookup during a build sees the
        // skill whole or not at all. The order list is needed because QHash keeps no order.
        m_sections.insert(skillId, byKey);
        m_order.insert(skillId, order);
    }
}

void OrvaneSkillSectionIndex::clearSync()
{
    m_sections.clear();
    m_order.clear();
    // Makes a build that is waiting for a load stop when it resumes, so it can't write old
    // sections into the emptied index.
    m_generation.invalidate();
}

QCoro::Task<void> OrvaneSkillSectionIndex::clear()
{
    clearSync();
    co_return;
}

// Being a coroutine, it hands the exception to whoever awaits the task. It asks only whether some
// skill is stored, and does not wait for a running build.
QCoro::Task<void> OrvaneSkillSectionIndex::ensureBuilt()
{
    if (m_sections.isEmpty())
        throw std::runtime_error(
            "Orvane skill index is empty \xE2\x80\x94 open a project to load skills from cloud into RAM first.");
    co_return;
}

// Sections come back in asset order, then in file order; an unknown skill gives an empty list.
QList<OrvaneSkillSection> OrvaneSkillSectionIndex::sectionsFor(const QString& skillId) const
{
    QList<OrvaneSkillSection> sections;
    const auto byKey = m_sections.constFind(skillId);
    if (byKey == m_sections.cend())
        return sections;
    for (const QString& key : m_order.value(skillId))
        if (const auto found = byKey->constFind(key); found != byKey->cend())
            sections.append(found.value());
    return sections;
}

QList<OrvaneSkillSection> OrvaneSkillSectionIndex::sectionsInTier(const QString& skillId, const QString& tierName) const
{
    QList<OrvaneSkillSection> sections;
    for (const OrvaneSkillSection& section : sectionsFor(skillId))
        if (section.tier == tierName)
            sections.append(section);
    return sections;
}

// Goes by tier alone. A "SKILL.md" of another tier has the "core" tag, so sectionsMatchingTags
// returns it but this does not.
QList<OrvaneSkillSection> OrvaneSkillSectionIndex::coreSectionsFor(const QString& skillId) const
{
    return sectionsInTier(skillId, QStringLiteral("core"));
}

QList<OrvaneSkillSection> OrvaneSkillSectionIndex::sectionsMatchingTags(const QString& skillId,
                                                                        const QStringList& tags) const
{
    // Core is always wanted, so an empty tag list still returns the core sections. Requested tags
    // are trimmed and lowered to match the stored ones: " UI " finds "ui".
    QSet<QString> wanted{QStringLiteral("core")};
    for (const QString& tag : tags)
        if (!tag.trimmed().isEmpty())
            wanted.insert(tag.trimmed().toLower());
    QList<OrvaneSkillSection> sections;
    for (const OrvaneSkillSection& section : sectionsFor(skillId)) {
        const bool tagged = std::any_of(section.tags.cbegin(), section.tags.cend(),
                                        [&](const QString& tag) { return wanted.contains(tag); });
        if (tagged || section.tier == QLatin1String("core"))
            sections.append(section);
    }
    return sections;
}

// Groups slugs by tier in order of first appearance: core/setup, ui/colors, core/tests gives
// "core[setup, tests]; ui[colors]".
QString OrvaneSkillSectionIndex::summaryFor(const QList<OrvaneSkillSection>& sections, const QString& skillId) const
{
    // Has to come first: for an unknown skill both counts below are zero, and an empty list would
    // be called the full pack.
    if (sections.isEmpty())
        return QStringLiteral("no sections");
    // Compares counts only, so the list must be drawn from this skill's sections without repeats.
    if (sections.size() == sectionsFor(skillId).size())
        return QStringLiteral("full skill pack");
    QStringList tiers;
    QHash<QString, QStringList> slugs;
    for (const OrvaneSkillSection& section : sections) {
        // Asked before the append below, which creates the tier's entry.
        if (!slugs.contains(section.tier))
            tiers.append(section.tier);
        slugs[section.tier].append(section.slug);
    }
    QStringList groups;
    for (const QString& tier : tiers)
        groups.append(tier + QLatin1Char('[') + slugs.value(tier).join(QStringLiteral(", ")) + QLatin1Char(']'));
    return groups.join(QStringLiteral("; "));
}

QString OrvaneSkillSectionIndex::cacheKeyFor(const QString& projectTypeId, const QList<OrvaneSkillSection>& sections,
                                             const QString& skillId)
{
    const std::optional<OrvaneSkillProfile> profile = OrvaneSkillTierCatalog::profileFor(projectTypeId, skillId);
    const QString prefix = profile ? profileName(*profile) : skillId;
    QStringList keys;
    for (const OrvaneSkillSection& section : sections)
        keys.append(section.key());
    // Sorted so that the same sections give the same key in whatever order they were picked: "b"
    // and "a" end as "a,b". The section text is not part of the key.
    std::sort(keys.begin(), keys.end());
    return prefix + QStringLiteral("::") + keys.join(QLatin1Char(','));
}
