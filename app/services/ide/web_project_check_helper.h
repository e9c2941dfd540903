#pragma once
// The static checker of a web project folder (plain, premium, scroll and
// Next.js sites): whether a folder is a web project, and a fixed pipeline of
// checks that only reads the folder (and the unsaved texts given as content
// overrides) and yields diagnostics in the order the steps append them:
// the entry page, import maps, sideways page scroll, package.json, the
// marketing and scroll-world craft checks, leftover edit markers and syntax
// errors of up to 60 source files, then the TypeScript check (Next.js) or
// the JavaScript semantic checks (every other site).
//
// A file that cannot be read or is not UTF-8 is skipped wherever it is met;
// the pipeline never stops on a bad file.

#include "model/ide/analyzer_diagnostic_model.h"
#include "services/ide/orvane_source_analyzer.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Content overrides: project-relative path (may use "\" and begin with "/")
// to the unsaved text of that file.
using WebContentOverrides = QMap<QString, QString>;

// The request handed to the background worker: copies only.
struct WebProjectCheckIsolateArgs {
    QString root;
    WebContentOverrides overrides;
};

struct WebProjectCheckScan;

class WebProjectCheckHelper {
public:
    static constexpr int maxSourceFiles = 60;

    static bool isWebProjectRoot(const QString& root);

    // The pipeline: its file work on a background worker, the JavaScript
    // syntax checks and the TypeScript step on the calling thread. When the
    // worker fails the whole pipeline runs on the calling thread.
    static QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(
        QString root, WebContentOverrides contentOverrides, OrvaneSourceAnalyzer analyzer);
    // The pipeline on the calling thread.
    static QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProjectOnCurrentIsolate(
        WebContentOverrides contentOverrides, QString root, OrvaneSourceAnalyzer analyzer);

    // Helpers the checks share.
    // 1 below offset 1, else the line breaks before the offset (clamped) plus 1.
    static int lineNumberAt(const QString& text, qsizetype offset);
    // The path after "root/" ("\" made "/" in both), else the path unchanged.
    static QString relativePath(const QString& root, const QString& path);
    // The override whose normalised key is the path, else the file's UTF-8
    // text; none when missing or unreadable.
    static std::optional<QString> readRelativeSource(const WebContentOverrides& overrides, const QString& root,
                                                     const QString& relativePath);
    static bool isCssPath(const QString& path);
    static bool isHtmlPath(const QString& path);
    // projectTypeId of .orvane/stack-meta.json, "web_premium" when it cannot be read.
    static QString readProjectTypeId(const QString& root);

    // Up to 60 marketing source files (.html, .htm, .css and script files)
    // outside build and dependency folders, relative paths in walk order.
    static QStringList collectMarketingSourceFiles(const QString& root);
    // Whether a motion pack carries pinned storytelling and varied motion.
    static bool motionPackLooksHeavy(const QString& text);

    // The worker's entry: every synchronous step of the pipeline.
    static WebProjectCheckScan scanProject(const WebProjectCheckIsolateArgs& args);

    struct Testing {
        // The craft checks alone (the pipeline's step 8).
        static void checkMarketingCraft(const WebContentOverrides& overrides, bool isNext,
                                        QList<AnalyzerDiagnosticModel>& out, const QString& root)
        {
            WebProjectCheckHelper::checkMarketingCraft(overrides, isNext, out, root);
        }
    };

private:
    static QCoro::Task<QList<AnalyzerDiagnosticModel>> finish(WebProjectCheckScan scan, QString root,
                                                               OrvaneSourceAnalyzer analyzer);

    static void checkNextAppEntry(QList<AnalyzerDiagnosticModel>& out, const QString& root);
    static void checkImportMaps(QList<AnalyzerDiagnosticModel>& out, const QString& root);
    static void checkHorizontalPageScrollRisks(QList<AnalyzerDiagnosticModel>& out, const QString& root);
    static void checkPackageJson(QList<AnalyzerDiagnosticModel>& out, const QString& root, bool isNext);
    static QStringList collectSourceFiles(const QString& root);
    static void checkConflictMarkers(QList<AnalyzerDiagnosticModel>& out, const QString& relativePath, const QString& text);

    // Marketing and scroll-world craft (web_project_craft_checks.cpp).
    static void checkMarketingCraft(const WebContentOverrides& overrides, bool isNext, QList<AnalyzerDiagnosticModel>& out,
                                    const QString& root);
    static void checkScrollWorldCraft(const QString& corpus, const WebContentOverrides& overrides, bool isNext,
                                      QList<AnalyzerDiagnosticModel>& out, const QString& root);
    static void checkScrollWorldConfigAssets(const WebContentOverrides& overrides, bool blankCanvas,
                                             QList<AnalyzerDiagnosticModel>& out, const QString& root);
};

// What the synchronous steps found, in pipeline order.
struct WebProjectCheckScan {
    struct SyntaxFile {
        QString path;
        QList<AnalyzerDiagnosticModel> markers;
        QList<CodeIssue> issues;               // the in-process parsers' issues
        std::optional<QString> javaScriptText; // a script for the runtime's syntax check
    };

    QList<AnalyzerDiagnosticModel> leading; // steps 1 to 8
    QList<SyntaxFile> syntaxFiles;
    bool runTypeScript = false;
    QList<AnalyzerDiagnosticModel> trailing; // the JavaScript semantic checks
};
