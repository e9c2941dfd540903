#pragma once
// The files of a new web project: a statically exported Next.js site with a
// motion layer whose strength follows the project type, and for "web_scroll"
// the scroll-world page with its configuration and asset list. Pure text: the
// writing is ProjectExportHelper::createWebProject's.

#include <QByteArray>
#include <QList>
#include <QString>

namespace WebScaffoldHelper {

inline constexpr const char* fallbackPackageName = "orvane-web";

struct File {
    QString path; // project-relative
    QByteArray content;
};

// The web type the scaffold is written for: a web type id stays, every other
// id (Flutter types, empty, unknown) becomes "web_premium".
QString resolveWebTypeId(const QString& typeId);
// "standard", "cinematic" or "subtle".
QString intensityForType(const QString& resolvedTypeId);

// Lower case, runs of anything but a–z and 0–9 become "-", no leading or
// trailing "-"; "orvane-web" when nothing is left.
QString packageName(const QString& projectName);
// A TypeScript single-quoted string literal's body.
QString jsStringEscape(const QString& text);

QString nextPackageJson(const QString& projectName);
QString nextLayoutTsx(const QString& projectName);
QString nextMotionRootTsx(const QString& intensity);

// Every file in writing order. `scrubEngineJs` is used for "web_scroll" only;
// `readme` is the README text.
QList<File> fileTable(const QString& projectName, const QString& resolvedTypeId, const QString& cinematicMotionPack,
                      const QString& scrubEngineJs, const QString& readme);

// The web platform files of a Flutter project that the Flutter tool did not
// generate: web/index.html and web/manifest.json, each written only when
// missing.
void ensureWebPlatform(const QString& packageName, const QString& projectFolder);
QString flutterWebIndexHtml(const QString& packageName);
QString flutterWebManifestJson(const QString& packageName);

} // namespace WebScaffoldHelper
