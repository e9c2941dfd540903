#pragma once
// The file kinds the explorer's "new file" flow offers, the file name and
// initial content of a new file, the media and binary extension sets that
// the path rules share, and the script-syntax path tests.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

enum class ProjectNewFileCategory { text, image, video, audio, special, custom };

// "ProjectNewFileCategory." followed by the value's name.
QString projectNewFileCategoryText(ProjectNewFileCategory category);

struct ProjectNewFileType {
    QString id;
    QString label;
    ProjectNewFileCategory category = ProjectNewFileCategory::custom;
    std::optional<QString> extension;     // with its leading "."
    std::optional<QString> fixedFileName; // special kinds
    std::optional<QString> defaultBaseName;

    bool isCustom() const { return id == QLatin1String("custom"); }
    bool usesBaseName() const { return !fixedFileName && !isCustom(); }
};

namespace ProjectNewFileTypesHelper {

// Lower-case, each with its leading ".".
const QSet<QString>& imageExtensions();
const QSet<QString>& videoExtensions();
const QSet<QString>& audioExtensions();
const QSet<QString>& binaryAssetExtensions();

bool isMediaExtension(const QString& extension);
bool isBinaryAssetExtension(const QString& extension);

// The 58 kinds, built once.
const QList<ProjectNewFileType>& types();
// The Dart kind.
const ProjectNewFileType& defaultType();
// The kind a new file starts as in a project: Dart in a Flutter project,
// TypeScript (TSX) in a web project.
const ProjectNewFileType& defaultTypeFor(bool flutterProject);

QString resolveFileName(const QString& typedName, const ProjectNewFileType& kind);
std::optional<QString> defaultContentForType(const ProjectNewFileType& kind);

bool isTypeScriptSyntaxPath(const QString& path);
bool isJsxSyntaxPath(const QString& path);
bool isJavaScriptSyntaxPath(const QString& path);
bool isScriptSyntaxPath(const QString& path);

} // namespace ProjectNewFileTypesHelper
