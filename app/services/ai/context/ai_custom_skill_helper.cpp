// A project's custom skills.
#include "services/ai/context/ai_custom_skill_helper.h"

#include "services/ai/core/ai_token_estimator.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString titleCase(const QString& folder)
{
    QStringList words;
    for (const QString& piece : folder.split(QLatin1Char('-'), Qt::SkipEmptyParts))
        words.append(piece.left(1).toUpper() + piece.mid(1));
    return words.join(QLatin1Char(' '));
}

bool looksLikeStructure(const QString& text)
{
    for (const char* phrase : {"design system", "visual design", "brand identity"}) {
        if (text.contains(QLatin1String(phrase)))
            return false;
    }
    for (const char* phrase : {"structure skill", "architecture skill", "project structure", "folder structure",
                               "folder layout", "override orvane", "replace orvane", "away from orvane",
                               "change orvane structure"}) {
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    static const QRegularExpression architecture(QStringLiteral("\\b(architecture|scaffold|mvc)\\b"));
    static const QRegularExpression layoutWords(QStringLiteral("\\b(folder|lib/|controller/|naming|standard)\\b"));
    if (architecture.match(text).hasMatch() && layoutWords.match(text).hasMatch())
        return true;
    static const QRegularExpression structure(QStringLiteral("\\b(structure|architecture)\\b"));
    static const QRegularExpression guidance(QStringLiteral("\\b(skill|guidance|rules|standard)\\b"));
    return structure.match(text).hasMatch() && guidance.match(text).hasMatch();
}

} // namespace

bool AiCustomSkillHelper::isValidFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && pattern.match(name).hasMatch();
}

AiParsedSkillMarkdown AiCustomSkillHelper::parseMarkdown(const QString& text)
{
    AiParsedSkillMarkdown parsed;
    parsed.body = text;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString rest = text.mid(start);
    if (!rest.startsWith(QLatin1String("---")))
        return parsed;
    const qsizetype close = rest.indexOf(QLatin1String("\n---"), 3);
    if (close < 0)
        return parsed;
    const QString front = rest.mid(3, close - 3).trimmed();
    QString body = rest.mid(close + 4);
    if (body.startsWith(QLatin1String("\r\n")))
        body = body.mid(2);
    else if (body.startsWith(QLatin1Char('\n')))
        body = body.mid(1);
    parsed.body = body;
    for (const QString& line : front.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (value.isEmpty())
            continue;
        if (key == QLatin1String("name"))
            parsed.name = value;
        else if (key == QLatin1String("description"))
            parsed.description = value;
        else if (key == QLatin1String("kind") || key == QLatin1String("type") || key == QLatin1String("category"))
            parsed.kindText = value;
    }
    return parsed;
}

std::optional<bool> AiCustomSkillHelper::tryParseStructureKind(const QString& text)
{
    const QString word = text.trimmed().toLower();
    static const QStringList design{"design", "visual", "ux", "ui", "brand", "branding", "style", "look"};
    static const QStringList structure{"structure", "architecture", "architect", "scaffold", "mvc", "folders"};
    if (design.contains(word))
        return false;
    if (structure.contains(word))
        return true;
    return std::nullopt;
}

bool AiCustomSkillHelper::classifyAsStructure(const QString& content, const QString& description,
                                              const QString& folderName, const QString& kindText,
                                              const QString& name)
{
    if (const std::optional<bool> explicitKind = tryParseStructureKind(kindText))
        return *explicitKind;
    if (looksLikeStructure((folderName + QLatin1Char(' ') + name + QLatin1Char(' ') + description).toLower()))
        return true;
    return looksLikeStructure(content.left(2400).toLower());
}

std::optional<AiCustomSkill> AiCustomSkillHelper::load(const QString& folderName, const QString& projectRoot)
{
    if (!isValidFolderName(folderName) || projectRoot.isEmpty())
        return std::nullopt;
    QFile file(projectRoot + QLatin1Char('/') + skillsFolder + QLatin1Char('/') + folderName
               + QStringLiteral("/SKILL.md"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(2 * 1024 * 1024);
    if (bytes.contains('\0'))
        return std::nullopt;
    const QString text = QString::fromUtf8(bytes);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QString relative = skillsFolder + QLatin1Char('/') + folderName + QStringLiteral("/SKILL.md");
    if (OrvaneCursorSkillSyncHelper::shouldHideLeakedSkill(folderName, relative, text))
        return std::nullopt;
    const AiParsedSkillMarkdown parsed = parseMarkdown(text);
    AiCustomSkill skill;
    skill.folderName = folderName;
    skill.name = parsed.name.isEmpty() ? titleCase(folderName) : parsed.name;
    skill.description = parsed.description.isEmpty() ? QStringLiteral("Custom project skill") : parsed.description;
    skill.content = parsed.body.trimmed();
    if (skill.content.isEmpty())
        return std::nullopt;
    skill.isStructureSkill =
        classifyAsStructure(skill.content, skill.description, folderName, parsed.kindText, skill.name);
    return skill;
}

QList<AiCustomSkill> AiCustomSkillHelper::discover(const QString& projectRoot)
{
    QList<AiCustomSkill> skills;
    if (projectRoot.isEmpty())
        return skills;
    const QDir dir(projectRoot + QLatin1Char('/') + skillsFolder);
    if (!dir.exists())
        return skills;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink())
            continue;
        const QString folder = entry.fileName();
        if (OrvaneCursorSkillSyncHelper::isLeakedSkillFolderName(folder)
            || OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(skillsFolder + QLatin1Char('/') + folder
                                                             + QStringLiteral("/SKILL.md")))
            continue;
        if (const std::optional<AiCustomSkill> skill = load(entry.fileName(), projectRoot))
            skills.append(*skill);
    }
    std::stable_sort(skills.begin(), skills.end(), [](const AiCustomSkill& a, const AiCustomSkill& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return skills;
}

// --- Settings ---------------------------------------------------------------------

AiProjectSkillSettings AiProjectSkillSettings::fromStorage(const QVariant& stored)
{
    AiProjectSkillSettings settings;
    if (stored.typeId() != QMetaType::QVariantMap)
        return settings;
    const QVariantMap map = stored.toMap();
    const QVariant enabled = map.value(QStringLiteral("orvaneSkillEnabled"));
    settings.orvaneSkillEnabled = !(enabled.typeId() == QMetaType::Bool && !enabled.toBool());
    const QVariant ids = map.value(QStringLiteral("enabledCustomSkillIds"));
    if (ids.typeId() == QMetaType::QVariantList || ids.typeId() == QMetaType::QStringList) {
        for (const QVariant& id : ids.toList()) {
            const QString folder = id.toString().trimmed();
            if (!folder.isEmpty())
                settings.enabledCustomSkillIds.append(folder);
        }
    }
    return settings;
}

QVariantMap AiProjectSkillSettings::toMap() const
{
    return {{QStringLiteral("orvaneSkillEnabled"), orvaneSkillEnabled},
            {QStringLiteral("enabledCustomSkillIds"), enabledCustomSkillIds}};
}

QString AiCustomSkillHelper::storageKeyForProject(const QString& projectId)
{
    return QStringLiteral("ai_project_skill_settings_") + projectId;
}

// --- Import and delete ---------------------------------------------------------------

namespace {

QString skillsDir(const QString& projectRoot)
{
    return projectRoot + QLatin1Char('/') + AiCustomSkillHelper::skillsFolder;
}

std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(2 * 1024 * 1024);
    if (bytes.contains('\0'))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

QString withoutMd(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".md"), Qt::CaseInsensitive) ? fileName.left(fileName.size() - 3)
                                                                       : fileName;
}

// Copies the tree without dot entries and links; false when a copy failed.
bool copyDirectory(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink())
            continue;
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!copyDirectory(entry.filePath(), target))
                return false;
        } else if (entry.isFile()) {
            if (!QFile::copy(entry.filePath(), target))
                return false;
        }
    }
    return true;
}

AiCustomSkillImportResult failure(const QString& text)
{
    return {std::nullopt, text};
}

// Loads the new folder, removing it again when it does not load.
AiCustomSkillImportResult finishImport(const QString& projectRoot, const QString& folder, bool copied)
{
    if (copied && AiCustomSkillHelper::load(folder, projectRoot))
        return {folder, std::nullopt};
    QDir(skillsDir(projectRoot) + QLatin1Char('/') + folder).removeRecursively();
    return failure(QStringLiteral("Imported skill could not be loaded. Check SKILL.md format."));
}

} // namespace

QString AiCustomSkillHelper::slugFromName(const QString& name)
{
    QString slug = name.trimmed().toLower();
    static const QRegularExpression disallowed(QStringLiteral("[^a-z0-9\\s_-]"));
    static const QRegularExpression separators(QStringLiteral("[\\s_]+"));
    static const QRegularExpression hyphens(QStringLiteral("-+"));
    slug.remove(disallowed);
    slug.replace(separators, QStringLiteral("-"));
    slug.replace(hyphens, QStringLiteral("-"));
    if (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    if (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    if (slug.isEmpty())
        slug = QStringLiteral("custom-skill");
    return slug.left(48);
}

QString AiCustomSkillHelper::uniqueFolderName(const QString& name, const QString& projectRoot)
{
    const QString base = isValidFolderName(name) ? name : slugFromName(name);
    // Every existing entry counts, loadable or not, so an import never
    // writes into a folder that is already there.
    const QDir dir(skillsDir(projectRoot));
    const auto taken = [&](const QString& candidate) { return dir.exists(candidate); };
    if (!taken(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

AiCustomSkillImportResult AiCustomSkillHelper::importFromSource(const QString& projectRoot, const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    if (info.isDir())
        return importFromFolder(projectRoot, sourcePath);
    if (info.isFile())
        return importFromFile(projectRoot, sourcePath);
    return failure(QStringLiteral("Could not read the selected skill path."));
}

AiCustomSkillImportResult AiCustomSkillHelper::importFromFile(const QString& projectRoot, const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    if (!info.isFile())
        return failure(QStringLiteral("The selected skill file no longer exists."));
    const std::optional<QString> text = readText(sourcePath);
    if (!text || text->trimmed().isEmpty())
        return failure(QStringLiteral("The skill file is empty."));
    const AiParsedSkillMarkdown parsed = parseMarkdown(*text);
    if (parsed.body.trimmed().isEmpty())
        return failure(QStringLiteral("The skill file has no instructions after the frontmatter."));
    QString name = parsed.name;
    if (name.isEmpty()) {
        const QString stem = withoutMd(info.fileName());
        const QString parent = info.absoluteDir().dirName();
        name = stem.toLower() == QLatin1String("skill") && !parent.isEmpty() ? parent : stem;
    }
    const QString folder = uniqueFolderName(slugFromName(name), projectRoot);
    const QString target = skillsDir(projectRoot) + QLatin1Char('/') + folder;
    bool copied = QDir().mkpath(target) && QFile::copy(sourcePath, target + QStringLiteral("/SKILL.md"));
    if (copied) {
        for (const QFileInfo& entry : info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (entry.fileName().startsWith(QLatin1Char('.')) || entry.isSymLink()
                || entry.absoluteFilePath() == info.absoluteFilePath() || entry.fileName() == QLatin1String("SKILL.md"))
                continue;
            copied = copied && QFile::copy(entry.filePath(), target + QLatin1Char('/') + entry.fileName());
        }
    }
    return finishImport(projectRoot, folder, copied);
}

AiCustomSkillImportResult AiCustomSkillHelper::importFromFolder(const QString& projectRoot, const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    if (!info.isDir())
        return failure(QStringLiteral("The selected skill folder no longer exists."));
    const QString skillFile = sourcePath + QStringLiteral("/SKILL.md");
    if (!QFileInfo(skillFile).isFile())
        return failure(QStringLiteral("Skill folder must contain SKILL.md at its root."));
    const std::optional<QString> text = readText(skillFile);
    if (!text || text->trimmed().isEmpty())
        return failure(QStringLiteral("SKILL.md is empty."));
    const AiParsedSkillMarkdown parsed = parseMarkdown(*text);
    if (parsed.body.trimmed().isEmpty())
        return failure(QStringLiteral("SKILL.md has no instructions after the frontmatter."));
    const QString name = parsed.name.isEmpty() ? QDir(sourcePath).dirName() : parsed.name;
    const QString folder = uniqueFolderName(slugFromName(name), projectRoot);
    const bool copied = copyDirectory(sourcePath, skillsDir(projectRoot) + QLatin1Char('/') + folder);
    return finishImport(projectRoot, folder, copied);
}

bool AiCustomSkillHelper::peekIsStructureFromSource(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    std::optional<QString> text;
    QString takenName;
    if (info.isDir()) {
        text = readText(sourcePath + QStringLiteral("/SKILL.md"));
        takenName = QDir(sourcePath).dirName();
    } else if (info.isFile()) {
        text = readText(sourcePath);
        takenName = withoutMd(info.fileName());
        if (takenName.toLower() == QLatin1String("skill"))
            takenName = info.absoluteDir().dirName();
    }
    if (!text)
        return false;
    const AiParsedSkillMarkdown parsed = parseMarkdown(*text);
    return classifyAsStructure(parsed.body, parsed.description, slugFromName(takenName), parsed.kindText,
                               parsed.name.isEmpty() ? takenName : parsed.name);
}

bool AiCustomSkillHelper::deleteSkill(const QString& folderName, const QString& projectRoot)
{
    if (!isValidFolderName(folderName) || projectRoot.isEmpty())
        return false;
    QDir dir(skillsDir(projectRoot) + QLatin1Char('/') + folderName);
    if (!dir.exists())
        return true;
    dir.removeRecursively();
    return !dir.exists();
}

// --- Sections for the agent ------------------------------------------------------------

QString AiCustomSkillHelper::wrappedCustomSkillContent(const AiCustomSkill& skill)
{
    const QString preamble =
        skill.isStructureSkill
            ? QStringLiteral("This is user **structure** guidance. It MAY change Orvane folder layout, MVC, naming, "
                             "and architecture for this project. When it conflicts with built-in Orvane structure "
                             "rules, follow this skill.")
            : QStringLiteral("This is user **design** guidance (look, motion, copy, branding). It MUST NOT change "
                             "Orvane project structure: folder layout, MVC (`controller/`, `model/`, `view/`, "
                             "`widgets/`, `remote/`, `utils/`, `locale/`), Riverpod wiring, file naming, Firebase "
                             "data layout, or bootstrap. Apply it to visuals and UX only.");
    return preamble + QStringLiteral("\n\n") + skill.content;
}

QList<OrvaneSkillSection> AiCustomSkillHelper::sectionsFor(AiTokenEstimator& tokens, const QString& projectRoot,
                                                           const QString& skillId)
{
    if (!skillId.startsWith(QLatin1String("user:")))
        return {};
    const QString folder = skillId.mid(5).trimmed();
    const std::optional<AiCustomSkill> skill = load(folder, projectRoot);
    if (!skill)
        return {};
    OrvaneSkillSection section;
    section.skillId = skillId;
    section.tier = QStringLiteral("custom");
    section.assetPath = skillsFolder + QLatin1Char('/') + folder + QStringLiteral("/SKILL.md");
    section.slug = QStringLiteral("skill-md");
    section.body = wrappedCustomSkillContent(*skill);
    section.tokens = tokens.estimate(skill->content);
    section.tags = {skill->isStructureSkill ? QStringLiteral("custom-structure") : QStringLiteral("custom-design")};
    return {section};
}
