// The file kinds the explorer's "new file" flow offers, and the name and first content of a new file.
#include "services/project/project_new_file_types_helper.h"

#include <algorithm>

namespace {

QSet<QString> setOf(std::initializer_list<const char*> items)
{
    QSet<QString> set;
    for (const char* item : items)
        set.insert(QString::fromLatin1(item));
    return set;
}

struct TextKind {
    const char* extension;
    const char* label;
    const char* baseName;
};

// Ordered by extension.
constexpr TextKind textKinds[] = {
    {".arb", "ARB Localization", "app_en"},   {".bat", "Batch Script", "script"},
    {".cjs", "CommonJS Module", "app"},       {".cmake", "CMake", "CMakeLists"},
    {".css", "CSS", "styles"},                {".dart", "Dart", "home_view"},
    {".env", "Environment", ".env"},          {".gradle", "Gradle", "build"},
    {".html", "HTML", "index"},               {".iml", "IntelliJ Module", "module"},
    {".java", "Java", "MainActivity"},        {".js", "JavaScript", "app"},
    {".json", "JSON", "data"},                {".jsx", "JavaScript (JSX)", "App"},
    {".kt", "Kotlin", "MainActivity"},        {".kts", "Kotlin Script", "build"},
    {".md", "Markdown", "README"},            {".mjs", "JavaScript Module", "app"},
    {".plist", "Property List", "Info"},      {".properties", "Properties", "gradle"},
    {".proto", "Protocol Buffers", "service"}, {".sh", "Shell Script", "script"},
    {".swift", "Swift", "AppDelegate"},       {".ts", "TypeScript", "app"},
    {".tsx", "TypeScript (TSX)", "page"},     {".txt", "Plain Text", "notes"},
    {".xcconfig", "Xcconfig", "Debug"},       {".xml", "XML", "config"},
    {".yaml", "YAML", "config"},              {".yml", "YAML", "config"},
};

struct MediaLabel {
    const char* extension;
    const char* label;
};

constexpr MediaLabel mediaLabels[] = {
    {".bmp", "Bitmap Image"},  {".gif", "GIF Image"},    {".ico", "Icon"},          {".jpeg", "JPEG Image"},
    {".jpg", "JPEG Image"},    {".png", "PNG Image"},    {".webp", "WebP Image"},   {".avi", "AVI Video"},
    {".m4v", "M4V Video"},     {".mkv", "MKV Video"},    {".mov", "QuickTime Video"}, {".mp4", "MP4 Video"},
    {".mpeg", "MPEG Video"},   {".mpg", "MPEG Video"},   {".webm", "WebM Video"},   {".aac", "AAC Audio"},
    {".aif", "AIFF Audio"},    {".aiff", "AIFF Audio"},  {".flac", "FLAC Audio"},   {".m4a", "M4A Audio"},
    {".mp3", "MP3 Audio"},     {".ogg", "OGG Audio"},    {".opus", "Opus Audio"},   {".wav", "WAV Audio"},
    {".wma", "WMA Audio"},
};

QString mediaLabel(const QString& extension)
{
    for (const MediaLabel& item : mediaLabels)
        if (extension == QLatin1String(item.extension))
            return QString::fromLatin1(item.label);
    return extension;
}

void appendMedia(QList<ProjectNewFileType>& list, const QSet<QString>& set, ProjectNewFileCategory category)
{
    QStringList sorted(set.cbegin(), set.cend());
    std::sort(sorted.begin(), sorted.end());
    for (const QString& extension : sorted) {
        ProjectNewFileType kind;
        kind.id = projectNewFileCategoryText(category) + QLatin1Char(':') + extension;
        kind.label = mediaLabel(extension);
        kind.category = category;
        kind.extension = extension;
        list.append(kind);
    }
}

QList<ProjectNewFileType> buildTypes()
{
    using namespace ProjectNewFileTypesHelper;
    QList<ProjectNewFileType> list;
    for (const TextKind& item : textKinds) {
        ProjectNewFileType kind;
        kind.extension = QString::fromLatin1(item.extension);
        kind.id = projectNewFileCategoryText(ProjectNewFileCategory::text) + QLatin1Char(':') + *kind.extension;
        kind.label = QString::fromLatin1(item.label);
        kind.category = ProjectNewFileCategory::text;
        kind.defaultBaseName = QString::fromLatin1(item.baseName);
        list.append(kind);
    }
    appendMedia(list, imageExtensions(), ProjectNewFileCategory::image);
    appendMedia(list, videoExtensions(), ProjectNewFileCategory::video);
    appendMedia(list, audioExtensions(), ProjectNewFileCategory::audio);
    for (const auto& [name, label] : {std::pair{".gitignore", "Git Ignore"}, std::pair{".metadata", "Flutter Metadata"}}) {
        ProjectNewFileType kind;
        kind.id = QStringLiteral("special:") + QLatin1String(name);
        kind.label = QString::fromLatin1(label);
        kind.category = ProjectNewFileCategory::special;
        kind.fixedFileName = QString::fromLatin1(name);
        list.append(kind);
    }
    ProjectNewFileType custom;
    custom.id = QStringLiteral("custom");
    custom.label = QString::fromUtf8("Custom\xE2\x80\xA6");
    custom.category = ProjectNewFileCategory::custom;
    list.append(custom);
    return list;
}

QString lowerPath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}

bool endsWithAny(const QString& text, std::initializer_list<const char*> ends)
{
    for (const char* end : ends)
        if (text.endsWith(QLatin1String(end)))
            return true;
    return false;
}

} // namespace

QString projectNewFileCategoryText(ProjectNewFileCategory category)
{
    static const char* const names[] = {"text", "image", "video", "audio", "special", "custom"};
    return QStringLiteral("ProjectNewFileCategory.") + QLatin1String(names[int(category)]);
}

namespace ProjectNewFileTypesHelper {

const QSet<QString>& imageExtensions()
{
    static const QSet<QString> set = setOf({".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".ico"});
    return set;
}

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> set = setOf({".mp4", ".mov", ".webm", ".avi", ".mkv", ".m4v", ".mpeg", ".mpg"});
    return set;
}

const QSet<QString>& audioExtensions()
{
    static const QSet<QString> set =
        setOf({".mp3", ".wav", ".aac", ".m4a", ".ogg", ".flac", ".aiff", ".aif", ".opus", ".wma"});
    return set;
}

const QSet<QString>& binaryAssetExtensions()
{
    static const QSet<QString> set =
        setOf({".ttf", ".otf", ".woff", ".woff2", ".eot", ".zip", ".gz", ".tar", ".tgz", ".bz2", ".7z", ".rar",
               ".pdf", ".bin", ".dat", ".sqlite", ".db", ".riv", ".pb", ".psd", ".psb", ".ai", ".sketch", ".xd"});
    return set;
}

bool isMediaExtension(const QString& extension)
{
    return imageExtensions().contains(extension) || videoExtensions().contains(extension) ||
           audioExtensions().contains(extension);
}

bool isBinaryAssetExtension(const QString& extension)
{
    return binaryAssetExtensions().contains(extension);
}

const QList<ProjectNewFileType>& types()
{
    static const QList<ProjectNewFileType> list = buildTypes();
    return list;
}

const ProjectNewFileType& defaultType()
{
    static const ProjectNewFileType& dart = *std::find_if(types().cbegin(), types().cend(), [](const auto& kind) {
        return kind.extension == QStringLiteral(".dart");
    });
    return dart;
}

const ProjectNewFileType& defaultTypeFor(bool flutterProject)
{
    if (flutterProject)
        return defaultType();
    static const ProjectNewFileType& tsx = *std::find_if(types().cbegin(), types().cend(), [](const auto& kind) {
        return kind.extension == QStringLiteral(".tsx");
    });
    return tsx;
}

QString resolveFileName(const QString& typedName, const ProjectNewFileType& kind)
{
    const QString name = typedName.trimmed();
    if (kind.isCustom())
        return name;
    if (kind.fixedFileName)
        return *kind.fixedFileName;
    const QString extension = kind.extension.value_or(QString());
    if (name.isEmpty()) {
        const QString base = kind.defaultBaseName.value_or(QString()).trimmed();
        if (!base.isEmpty())
            return resolveFileName(base, kind);
        return QStringLiteral("untitled") + extension;
    }
    if (name.toLower().endsWith(extension))
        return name;
    return name + extension;
}

std::optional<QString> defaultContentForType(const ProjectNewFileType& kind)
{
    if (kind.extension == QStringLiteral(".dart"))
        return QStringLiteral("// Generated by Orvane Rezidez\n\n");
    return std::nullopt;
}

bool isTypeScriptSyntaxPath(const QString& path)
{
    return endsWithAny(lowerPath(path), {".ts", ".mts", ".cts"});
}

bool isJsxSyntaxPath(const QString& path)
{
    return endsWithAny(lowerPath(path), {".tsx", ".jsx"});
}

bool isJavaScriptSyntaxPath(const QString& path)
{
    return endsWithAny(lowerPath(path), {".js", ".mjs", ".cjs", ".jsx"});
}

bool isScriptSyntaxPath(const QString& path)
{
    return isJavaScriptSyntaxPath(path) || endsWithAny(lowerPath(path), {".ts", ".tsx", ".mts", ".cts"});
}

} // namespace ProjectNewFileTypesHelper
