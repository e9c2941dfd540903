#pragma once
// Repairs two layout mistakes the coding agent makes in Flutter projects,
// among the files one finished turn wrote and nowhere else:
//   1. files in the inverted account controller folder
//      lib/controller/controller_account move to lib/controller/account_controller;
//   2. Dart files in a shared-code folder directly below lib (game, chess,
//      theme, services, helpers, core, data) that is not a feature module move
//      into lib/utils/helper under a name ending in "_helper.dart".
// Every import of a moved file in lib, test and integration_test follows it.
//
// Files move, they are never deleted: a file whose destination exists stays
// where it is and is reported. Links are never followed: a turn path that is
// a link or lies below one stays, and listings skip links. Only folders left
// empty by the moves are removed. Synchronous; file-system errors throw.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class ProjectLegacyLayoutCleanupHelper {
public:
    struct Outcome {
        // Project-relative paths moved from, moved to or rewritten; sorted, each once.
        QStringList touched;
        // Turn paths left in place because their destination exists.
        QStringList kept;
    };
    // old project-relative path -> new one, in the order of the moves
    using Relocations = QList<std::pair<QString, QString>>;

    static inline const QStringList legacyFolderNames{"game", "chess", "theme", "services", "helpers", "core", "data"};

    // `turnPaths`: the project-relative paths the finished turn wrote.
    static Outcome removeLegacyLayoutMistakes(const QString& projectFolder, const QStringList& turnPaths);
    static Outcome relocateInvertedAccountControllerPaths(const QString& projectFolder, const QStringList& turnPaths);
    static Outcome relocateMistakenLibRootPaths(const QString& projectFolder, const QStringList& turnPaths);

    // "api.dart" -> "api_helper.dart"; names ending in "_helper.dart" and
    // non-Dart names stay.
    static QString helperDestFileName(const QString& fileName);
    // The pubspec's "name:" (lower-case letters, digits, "_"), or none.
    static std::optional<QString> readPackageName(const QString& projectFolder);
    // Rewrites package and relative imports of the moved files; answers the
    // changed files, sorted.
    static QStringList rewriteImportsForRelocations(const std::optional<QString>& packageName,
                                                    const QString& projectFolder, const Relocations& relocations);

    ProjectLegacyLayoutCleanupHelper() = delete;
};
