#pragma once
// The open editor tabs of each project in the local key-value store: which
// files, in which order, which one is selected and where each was scrolled.
// One entry per project, written at most when it differs from the last one
// written to or read from the store. UI thread only.

#include "services/ide/ide_editor_viewport_helper.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

using IdeEditorViewportList = QList<std::pair<QString, IdeEditorViewport>>;

struct IdeOpenEditorFilesSnapshot {
    QStringList openFilePaths;
    std::optional<QString> selectedFilePath;
    // In the order of the open paths.
    IdeEditorViewportList viewports;

    bool operator==(const IdeOpenEditorFilesSnapshot&) const = default;
    bool isEmpty() const { return openFilePaths.isEmpty() && !selectedFilePath && viewports.isEmpty(); }
    QVariantMap toMap() const;
};

size_t qHash(const IdeOpenEditorFilesSnapshot& snapshot, size_t seed = 0);

class GetStorageHelper;

class IdeOpenEditorFilesRestoreHelper {
public:
    static constexpr const char* storagePrefix = "ControllerIdeSession._storageOpenEditorFilesPrefix";

    using ExistsTest = std::function<bool(const QString& path)>;

    // The store key of one account's tabs of one project (each account of the
    // computer keeps its own); empty when either id is empty.
    static QString storageKey(const QString& userId, const QString& projectId);
    // Nothing is written or read without both ids.
    static void write(GetStorageHelper& storage, const QString& userId, const QString& projectId, const IdeOpenEditorFilesSnapshot& snapshot);
    static IdeOpenEditorFilesSnapshot read(GetStorageHelper& storage, const QString& userId, const QString& projectId);
    static IdeOpenEditorFilesSnapshot decode(const QVariant& value);
    // Repeats, empty and special tabs dropped; a selection that is not kept
    // becomes the last kept path.
    static IdeOpenEditorFilesSnapshot persistableSnapshot(const QStringList& paths,
                                                         const std::optional<QString>& selectedPath,
                                                         const IdeEditorViewportList& viewports);
    // As persistableSnapshot, then only paths that exist; a selection that is
    // gone becomes the first remaining path.
    static IdeOpenEditorFilesSnapshot sanitize(const ExistsTest& exists, const QStringList& paths,
                                               const std::optional<QString>& selectedPath,
                                               const IdeEditorViewportList& viewports);
    static bool existsOnDisk(const ExistsTest& externalExists, const QString& path, const ExistsTest& projectExists);
    static bool isEphemeralEditorPath(const QString& path);
    // Forgets what was last written for the project, for every account.
    static void discardLastWritten(const QString& projectId);

    IdeOpenEditorFilesRestoreHelper() = delete;
};
