#include "services/ide/ide_resource_icon_resolver.h"

#include "services/project/project_workspace_helper.h"
#include "infra/theme_helper/orvane_palette.h"

#include <initializer_list>

namespace {

bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

bool isAny(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

constexpr PaletteColor dartBlue{0xFF4DA3FFu};
constexpr PaletteColor lightGrey = OrvanePalette::text;
constexpr PaletteColor mutedGrey = OrvanePalette::textMuted;
constexpr PaletteColor testGreen{0xFF7CB87Cu};

} // namespace

IdeFileIconSpec IdeResourceIconResolver::fileSpec(const QString& fileName, bool selected)
{
    using K = IdeFileIconKind;
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".dart")))
        return {K::dart, selected ? dartBlue : dartBlue.at(0.9)};
    if (endsWithAny(name, {".report", ".report.yaml", ".report.yml", ".analytics", ".analytics.yaml", ".analytics.yml"}))
        return {K::report, PaletteColor(0xFFE8C468u)};
    if (endsWithAny(name, {".yaml", ".yml"}))
        return {K::yaml, PaletteColor(0xFFE06C75u)};
    if (name.endsWith(QLatin1String(".json")))
        return {K::json, PaletteColor(0xFFB388FFu)};
    if (endsWithAny(name, {".html", ".htm"}))
        return {K::html, PaletteColor(0xFFE8A04Cu)};
    if (name.endsWith(QLatin1String(".css")))
        return {K::css, PaletteColor(0xFF5B9BD5u)};
    if (endsWithAny(name, {".kt", ".kts"}))
        return {K::kotlin, PaletteColor(0xFF9B7EDEu)};
    if (name.endsWith(QLatin1String(".swift")))
        return {K::swift, PaletteColor(0xFFF05138u)};
    if (endsWithAny(name, {".tsx", ".ts", ".mts", ".cts"}))
        return {K::typescript, PaletteColor(0xFF3178C6u)};
    if (endsWithAny(name, {".jsx", ".js", ".mjs", ".cjs"}))
        return {K::javascript, PaletteColor(0xFFF7DF1Eu)};
    if (name.endsWith(QLatin1String(".md")))
        return {K::markdown, PaletteColor(0xFF6CB6FFu)};
    if (endsWithAny(name, {".mmd", ".mermaid"}))
        return {K::diagram, PaletteColor(0xFF5BC8C8u)};
    if (name.endsWith(QLatin1String(".gitignore")))
        return {K::gitignore, selected ? lightGrey : mutedGrey};
    if (ProjectWorkspaceHelper::isImageAssetPath(fileName))
        return {K::image, PaletteColor(0xFF8BCB8Bu)};
    if (ProjectWorkspaceHelper::isVideoAssetPath(fileName))
        return {K::video, OrvanePalette::secondary};
    if (ProjectWorkspaceHelper::isAudioAssetPath(fileName))
        return {K::audio, PaletteColor(0xFFFBB03Au)};
    return {K::generic, selected ? OrvanePalette::primary : lightGrey.at(0.72)};
}

IdeFolderIconSpec IdeResourceIconResolver::folderSpec(const QString& folderName, const QString& folderPath)
{
    using B = IdeFolderBadgeKind;
    const QString name = folderName.toLower();
    const QString path = folderPath.toLower();
    if (name == QLatin1String("lib"))
        return {dartBlue, std::nullopt};
    if (name == QLatin1String("assets"))
        return {PaletteColor(0xFFFBB03Au), std::nullopt};
    if (name == QLatin1String("docs"))
        return {PaletteColor(0xFF5BC8C8u), std::nullopt};
    if (name == QLatin1String("widgets"))
        return {OrvanePalette::secondary, std::nullopt};
    if (isAny(name, {"controller", "model", "view"}))
        return {OrvanePalette::primary, std::nullopt};
    if (isAny(name, {"utils", "remote", "locale"}))
        return {OrvanePalette::textSecondary, std::nullopt};
    if (name == QLatin1String("test"))
        return {testGreen, B::test};
    if (name == QLatin1String("android"))
        return {PaletteColor(0xFF3DDC84u), std::nullopt};
    if (name == QLatin1String("ios"))
        return {PaletteColor(0xFFB8C0CCu), std::nullopt};
    if (name == QLatin1String("web"))
        return {PaletteColor(0xFF42B4F5u), std::nullopt};
    if (isAny(name, {"macos", "linux", "windows"}))
        return {mutedGrey, std::nullopt};
    if (isAny(name, {"firebase", ".firebase"}))
        return {PaletteColor(0xFFFBB03Au), B::firebase};
    if (isAny(name, {".github", ".vscode"}))
        return {mutedGrey, B::config};
    if (path.contains(QLatin1String("/test/")) || path.endsWith(QLatin1String("/test")))
        return {testGreen, B::test};
    return {mutedGrey, std::nullopt};
}

QString IdeResourceIconResolver::badgeCharacter(IdeFolderBadgeKind badge)
{
    switch (badge) {
    case IdeFolderBadgeKind::test:
        return QStringLiteral("T");
    case IdeFolderBadgeKind::firebase:
        return QStringLiteral("F");
    case IdeFolderBadgeKind::config:
        return QString(QChar(0x2022));
    }
    return {};
}

PaletteColor IdeResourceIconResolver::badgeColor(IdeFolderBadgeKind badge)
{
    switch (badge) {
    case IdeFolderBadgeKind::test:
        return testGreen;
    case IdeFolderBadgeKind::firebase:
        return PaletteColor(0xFFFBB03Au);
    case IdeFolderBadgeKind::config:
        return OrvanePalette::textSecondary;
    }
    return {};
}
