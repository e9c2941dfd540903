#pragma once
// Type-checking a TypeScript web project with the project's own compiler (or
// the managed Next.js runtime's), without emitting files, and reading the
// compiler's and next build's output into diagnostics.

#include "model/ide/analyzer_diagnostic_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QTemporaryDir;

// How the compiler is started. projectFile: the temporary project file that
// points bare imports at the managed runtime's modules; it lives as long as
// the invocation (a private temporary folder, removed with it).
struct TypeScriptInvocation {
    QString executable;
    QStringList prefixArgs;
    std::optional<QString> projectFlag;
    std::shared_ptr<QTemporaryDir> projectFileFolder;
};

namespace WebTypeScriptCheckHelper {

inline constexpr std::chrono::milliseconds compilerLimit{120000};
inline constexpr std::chrono::milliseconds cacheLifetime{2000};

bool isTypeScriptProject(const QString& root);
bool shouldRunForProject(const QString& root);
// Never fails: a missing compiler, a failed run or a time-out give an empty list.
QCoro::Task<QList<AnalyzerDiagnosticModel>> checkProject(QString root);
void invalidateCache(const QString& root);
QList<AnalyzerDiagnosticModel> parseCompilerOutput(const QString& text);

QString cacheKeyFor(const QString& root);
QCoro::Task<std::optional<TypeScriptInvocation>> resolveTscInvocation(QString root);
// The project file extending the project's tsconfig.json with the managed
// modules as a fallback for bare imports; none when the project has its own
// node_modules/next, no tsconfig.json, or the managed modules are unknown.
std::optional<QString> writeBundledPathsTsconfig(const QString& root, const QTemporaryDir& folder);

} // namespace WebTypeScriptCheckHelper
