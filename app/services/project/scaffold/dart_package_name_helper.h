#pragma once
// Dart package names of generated and exported Flutter projects, the
// package-name field's typing format, and the native identifiers derived from
// a package name. Pure text functions.

#include <QString>

#include <utility>

namespace DartPackageNameHelper {

inline constexpr const char* defaultPackageName = "my_app";

QString sanitize(const QString& name, const QString& fallback = QLatin1String(defaultPackageName));
bool isReserved(const QString& name);
QString fromProjectName(const QString& projectName);
QString sanitizePubspecContent(const QString& pubspec, const QString& fallback);
bool pubspecNameNeedsRename(const QString& pubspec);
QString asTypedPackageName(const QString& typed);
// (new cursor offset, formatted text)
std::pair<int, QString> formatTypedPackageName(int cursor, const QString& text);

bool isValidIosBundleId(const QString& identifier);
QString androidApplicationIdFromPackageName(const QString& packageName);
QString bundleIdFromPackageName(const QString& packageName);
QString normalizeBundleSegment(const QString& segment);
// The Dart package a bundle id stands for: its last label through
// fromProjectName, so "-" and capitals never reach a pubspec.
QString packageNameFromBundleId(const QString& bundleId);

// The organisation prefix setting (two reverse-domain labels).
QString organisationPrefix();

} // namespace DartPackageNameHelper

// The package-name field's input formatter: formats the new text and collapses
// the selection at the mapped cursor; the old value is not used.
struct DartPackageNameInputFormatter {
    struct Value {
        QString text;
        int selectionBase = 0;
        int selectionExtent = 0;
    };
    static Value formatEditUpdate(const Value& oldValue, const Value& newValue);
};
