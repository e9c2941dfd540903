/*
 * Maps names to icons through ordered chains of tests in which the first match wins, so the order
 * of the branches is part of the result. File names are judged by their ending, with the image,
 * video and audio tests of ProjectWorkspaceHelper tried last before the generic icon. Folders are
 * judged by their whole name first and by their path only when no name matches. A badge chosen by
 * folderSpec is turned into its text and colour by badgeCharacter and badgeColor. Nothing is kept
 * between calls.
 */
#include "services/ide/ide_resource_icon_resolver.h"

#include "services/project/project_workspace_helper.h"
#include "infra/theme_helper/theme_roles.h"

#include <initializer_list>

namespace {

// The comparison is case-sensitive, so callers pass a name already lower-cased and suffixes
// written in lower case.
bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

// Compares the whole name, unlike endsWithAny: "view" matches, "preview" does not.
bool isAny(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names) {
        if (name == QLatin1String(candidate))
            return true;
    }
    return false;
}

constexpr PaletteColor dartBlue = ThemeRole::fileIconDart;
constexpr PaletteColor lightGrey = OrvanePalette::text;
constexpr PaletteColor mutedGrey = OrvanePalette::textMuted;
constexpr PaletteColor testGreen = ThemeRole::folderIconTest;

} // namespace

// Only the Dart, gitignore and generic results depend on `selected`; the other kinds keep one
// colour in both states.
IdeFileIconSpec IdeResourceIconResolver::fileSpec(const QString& fileName, bool selected)
{
    using K = IdeFileIconKind;
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".dart")))
        return {K::dart, selected ? dartBlue : dartBlue.at(0.9)};
    // Has to stay ahead of the plain YAML test: "sales.report.yaml" also ends in ".yaml" and would
    // otherwise get the YAML icon.
    if (endsWithAny(name, {".report", ".report.yaml", ".report.yml", ".analytics", ".analytics.yaml", ".analytics.yml"}))
        return {K::report, ThemeRole::fileIconReport};
    if (endsWithAny(name, {".yaml", ".yml"}))
        return {K::yaml, ThemeRole::fileIconYaml};
    if (name.endsWith(QLatin1String(".json")))
        return {K::json, ThemeRole::fileIconJson};
    if (endsWithAny(name, {".html", ".htm"}))
        return {K::html, ThemeRole::fileIconHtml};
    if (name.endsWith(QLatin1String(".css")))
        return {K::css, ThemeRole::fileIconCss};
    if (endsWithAny(name, {".kt", ".kts"}))
        return {K::kotlin, ThemeRole::fileIconKotlin};
    if (name.endsWith(QLatin1String(".swift")))
        return {K::swift, ThemeRole::fileIconSwift};
    // Since this runs before the video test, a name ending in ".ts" is TypeScript whatever the
    // file holds.
    if (endsWithAny(name, {".tsx", ".ts", ".mts", ".cts"}))
        return {K::typescript, ThemeRole::fileIconTypeScript};
    if (endsWithAny(name, {".jsx", ".js", ".mjs", ".cjs"}))
        return {K::javascript, ThemeRole::fileIconJavaScript};
    if (name.endsWith(QLatin1String(".md")))
        return {K::markdown, ThemeRole::fileIconMarkdown};
    if (endsWithAny(name, {".mmd", ".mermaid"}))
        return {K::diagram, ThemeRole::fileIconDiagram};
    if (name.endsWith(QLatin1String(".gitignore")))
        return {K::gitignore, selected ? lightGrey : mutedGrey};
    // The asset tests get the name as passed in, not the lower-cased copy.
    if (ProjectWorkspaceHelper::isImageAssetPath(fileName))
        return {K::image, ThemeRole::fileIconImage};
    if (ProjectWorkspaceHelper::isVideoAssetPath(fileName))
        return {K::video, ThemeRole::fileIconVideo};
    if (ProjectWorkspaceHelper::isAudioAssetPath(fileName))
        return {K::audio, ThemeRole::fileIconAudio};
    return {K::generic, selected ? OrvanePalette::primary : lightGrey.at(0.72)};
}

// A known name beats the location: "/app/test/widgets" gets the widgets colour and no badge, while
// "/app/test/unit" matches no name and falls through to the test colour and badge.
IdeFolderIconSpec IdeResourceIconResolver::folderSpec(const QString& folderName, const QString& folderPath)
{
    using B = IdeFolderBadgeKind;
    const QString name = folderName.toLower();
    const QString path = folderPath.toLower();
    if (name == QLatin1String("lib"))
        return {dartBlue, std::nullopt};
    if (name == QLatin1String("assets"))
        return {ThemeRole::fileIconAudio, std::nullopt};
    if (name == QLatin1String("docs"))
        return {ThemeRole::fileIconDiagram, std::nullopt};
    if (name == QLatin1String("widgets"))
        return {OrvanePalette::secondary, std::nullopt};
    if (isAny(name, {"controller", "model", "view"}))
        return {OrvanePalette::primary, std::nullopt};
    if (isAny(name, {"utils", "remote", "locale"}))
        return {OrvanePalette::textSecondary, std::nullopt};
    if (name == QLatin1String("test"))
        return {testGreen, B::test};
    if (name == QLatin1String("android"))
        return {ThemeRole::folderIconAndroid, std::nullopt};
    if (name == QLatin1String("ios"))
        return {ThemeRole::folderIconIos, std::nullopt};
    if (name == QLatin1String("web"))
        return {ThemeRole::folderIconWeb, std::nullopt};
    if (isAny(name, {"macos", "linux", "windows"}))
        return {mutedGrey, std::nullopt};
    if (isAny(name, {"firebase", ".firebase"}))
        return {ThemeRole::cloudBackendMark, B::firebase};
    if (isAny(name, {".github", ".vscode"}))
        return {mutedGrey, B::config};
    // The slashes keep "/app/latest" from counting as a test folder. A relative path such as
    // "test/unit" has no leading slash and does not match either.
    if (path.contains(QLatin1String("/test/")) || path.endsWith(QLatin1String("/test")))
        return {testGreen, B::test};
    return {mutedGrey, std::nullopt};
}

// The switch has no default, so a new badge kind needs its own case here and in badgeColor;
// otherwise it yields an empty text and a default colour.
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

// The test and firebase badges share their folder's colour; the config badge differs from the
// muted grey of its folder.
PaletteColor IdeResourceIconResolver::badgeColor(IdeFolderBadgeKind badge)
{
    switch (badge) {
    case IdeFolderBadgeKind::test:
        return testGreen;
    case IdeFolderBadgeKind::firebase:
        return ThemeRole::cloudBackendMark;
    case IdeFolderBadgeKind::config:
        return OrvanePalette::textSecondary;
    }
    return {};
}
