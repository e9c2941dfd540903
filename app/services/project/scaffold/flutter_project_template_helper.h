#pragma once
// The starter files of a new Flutter project: the bootstrap templates of its
// type (each a text asset that becomes one Dart file once the project's
// package name is put into its imports), the two local packages the
// templates import, the canonical files below lib/remote, and the repair of
// the demo main.dart that the Flutter tool leaves behind.
//
// A template's text comes from the application's built-in resources first;
// only an asset they lack is asked of the skill source (the program's skill
// assets). Nothing is read from the working folder or from folders near the
// program. Every file is written on its own: one that fails is printed and
// the others still go in.

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace FlutterProjectTemplateHelper {

struct AssetEntry {
    QString tier; // the tier's bare name: "bootstrap", "infra", …
    QString assetPath;
};

// The skill assets of the program, given by its start.
class SkillSource {
public:
    virtual ~SkillSource() = default;
    // The ordered asset entries of a project type's skill.
    virtual QList<AssetEntry> tieredAssetsFor(const QString& typeId, const QString& skillId) = 0;
    // The asset's text; throws when no source has it.
    virtual QCoro::Task<QString> loadString(QString assetPath) = 0;
};
// Null leaves templates without entries and without skill texts.
void setSkillSource(std::shared_ptr<SkillSource> source);

// "flutter_game_skill" for "flutter_game", else "flutter_app_skill".
QString skillIdForTypeId(const QString& typeId);
// "flutterGame" for "flutter_game", else "flutterApp".
QString profileNameForTypeId(const QString& typeId);

// "package:my_app/", "package:orvane_app/" and "package:orvane_game/" become
// "package:<packageName>/"; nothing else changes.
QString substituteTemplateContent(const QString& content, const QString& packageName);
// The project path of a template asset (the part after "/templates/", ".txt"
// dropped, Dart files below lib/, the Remote Config template at the root);
// none for every other asset.
std::optional<QString> diskPathForTemplateAsset(const QString& assetPath);
// Built-in resources, then the skill source; throws when neither has it.
QCoro::Task<QString> loadBootstrapTemplateString(QString assetPath);

bool isFlutterCreateDemoDart(const QString& text);
bool isStaleRequestModelDart(const QString& text);

// True when a local package's marker file is missing.
bool vendoredPackagesNeedRepair(const QString& root);
// Writes the two local packages (overwriting); answers the files written.
QCoro::Task<int> materializeVendoredPackages(QString root);
// The local packages and the bootstrap, infra, utils and ui templates of the
// type; an existing file stays unless it is the demo main.dart or a stale
// request.dart. Answers the files written.
QCoro::Task<int> materializeBootstrap(QString packageName, QString root, QString typeId);
// lib/remote/request.dart and lib/remote/services.dart, always overwritten.
QCoro::Task<int> overwriteCanonicalRemoteFiles(QString packageName, QString root, QString typeId);
// Replaces lib/main.dart when it is the Flutter tool's demo and the starter
// views are there; answers "lib/main.dart" when it did.
QCoro::Task<std::optional<QString>> materializeMainDartReplacingFlutterDemo(QString packageName, QString root,
                                                                           QString typeId);

} // namespace FlutterProjectTemplateHelper
