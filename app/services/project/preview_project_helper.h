#pragma once
// The entry file of a Flutter project's preview on the web-server device:
// build/orvane_preview_main.dart imports the app's own widget class and runs
// it after the start-up steps that its lib/main.dart relies on (Firebase,
// App Check, the native splash, the storage helper), each guarded so that a
// preview without those services still starts.

#include <QString>

#include <optional>

struct PreviewProjectResult {
    QString relativePath;
};

class PreviewProjectHelper {
public:
    static const QString entryRelativePath; // "build/orvane_preview_main.dart"

    // Writes the entry file; none when the folder is no Flutter project, its
    // lib/main.dart cannot be read, or no app class is started in it.
    static std::optional<PreviewProjectResult> preparePreviewProject(const QString& folder,
                                                                     const QString& projectName);

    // The widget class lib/main.dart hands to runApp; none without one.
    static std::optional<QString> extractAppClassName(const QString& mainText);
    // The entry file's text for package `package` and app class `appClass`,
    // given lib/main.dart's text and which of the optional files are there.
    static QString generatePreviewMain(const QString& package, const QString& appClass, const QString& mainText,
                                       bool hasFirebaseOptions, bool hasStorageHelper);
};
