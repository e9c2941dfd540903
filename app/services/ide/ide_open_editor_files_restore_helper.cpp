// The open editor tabs of each project in the local key-value store.
#include "services/ide/ide_open_editor_files_restore_helper.h"

#include "infra/error/error_text.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/preview/preview_performance_tab_helper.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <exception>

namespace {

QString slashed(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The snapshot last written or read for each storage key. write compares against it to skip
// storing the same tabs again, so an entry must go when the stored value changes by another route;
// discardLastWritten does that.
QHash<QString, IdeOpenEditorFilesSnapshot>& lastWritten()
{
    static QHash<QString, IdeOpenEditorFilesSnapshot> snapshots;
    return snapshots;
}

// Returns viewports in the order of kept, at most one for each path, and the first match wins. The
// paths in kept must already use "/", since only the other side is converted here.
IdeEditorViewportList viewportsOf(const QStringList& kept, const IdeEditorViewportList& viewports)
{
    IdeEditorViewportList result;
    for (const QString& path : kept) {
        for (const auto& [key, viewport] : viewports) {
            if (slashed(key) == path) {
                result.append({path, viewport});
                break;
            }
        }
    }
    return result;
}

} // namespace

QVariantMap IdeOpenEditorFilesSnapshot::toMap() const
{
    // The map sorts by path, so after a round trip the viewports come back in path order. Tab
    // order survives only in the openFilePaths list.
    QVariantMap viewportMap;
    for (const auto& [path, viewport] : viewports)
        viewportMap.insert(path, viewport.toMap());
    // A missing selection is stored as an invalid QVariant; decode accepts only a string there and
    // reads it back as none.
    return QVariantMap{{QStringLiteral("openFilePaths"), QVariant(openFilePaths)},
                       {QStringLiteral("selectedFilePath"), selectedFilePath ? QVariant(*selectedFilePath) : QVariant()},
                       {QStringLiteral("viewports"), viewportMap}};
}

size_t qHash(const IdeOpenEditorFilesSnapshot& snapshot, size_t seed)
{
    size_t hash = qHash(snapshot.openFilePaths, seed);
    // has_value is hashed as well, so that no selection and an empty selected path give different
    // input to the hash.
    hash = qHashMulti(hash, snapshot.selectedFilePath.value_or(QString()), snapshot.selectedFilePath.has_value());
    for (const auto& [path, viewport] : snapshot.viewports)
        hash = qHashMulti(hash, path, viewport.verticalOffset, viewport.horizontalOffset, viewport.selectionBase,
                          viewport.selectionExtent);
    return hash;
}

// The project comes before the user so that discardLastWritten can find all of a project's keys by
// prefix: project "p1" and user "u7" end in "p1_u7". A blank id gives an empty key, which read and
// write take as nothing to do.
QString IdeOpenEditorFilesRestoreHelper::storageKey(const QString& userId, const QString& projectId)
{
    const QString user = userId.trimmed();
    const QString project = projectId.trimmed();
    if (user.isEmpty() || project.isEmpty())
        return {};
    return QLatin1String(storagePrefix) + project + QLatin1Char('_') + user;
}

void IdeOpenEditorFilesRestoreHelper::write(GetStorageHelper& storage, const QString& userId, const QString& projectId,
                                            const IdeOpenEditorFilesSnapshot& snapshot)
{
    const QString key = storageKey(userId, projectId);
    if (key.isEmpty())
        return;
    // Compared before the storage is touched, so calling write often with unchanged tabs costs no
    // store access.
    const auto known = lastWritten().constFind(key);
    if (known != lastWritten().cend() && known.value() == snapshot)
        return;
    if (!storage.isReady())
        return;
    try {
        storage.setByKey(key, snapshot.toMap());
        // Remembered only once setByKey has returned. If it throws, the old entry stays and the
        // next call with the same snapshot tries again.
        lastWritten().insert(key, snapshot);
    } catch (const std::exception& error) {
        // The failure is logged and goes no further; the caller gets no sign that the tabs were
        // not saved.
        qWarning().noquote() << "IdeOpenEditorFilesRestoreHelper.write failed: " + ErrorText::of(error);
    }
}

// An empty snapshot comes back for a blank id, a storage that is not ready, a failed read and a
// project with nothing saved alike; callers cannot tell these apart.
IdeOpenEditorFilesSnapshot IdeOpenEditorFilesRestoreHelper::read(GetStorageHelper& storage, const QString& userId, const QString& projectId)
{
    const QString key = storageKey(userId, projectId);
    if (key.isEmpty() || !storage.isReady())
        return {};
    try {
        IdeOpenEditorFilesSnapshot snapshot = decode(storage.getByKey(key));
        // Remembering what was read means that writing the same tabs straight after a restore
        // stores nothing.
        lastWritten().insert(key, snapshot);
        return snapshot;
    } catch (const std::exception& error) {
        qWarning().noquote() << "IdeOpenEditorFilesRestoreHelper.read failed: " + ErrorText::of(error);
        return {};
    }
}

// Each part is checked on its own, so a malformed entry costs only itself and not the whole
// snapshot. Neither duplicates nor files that are gone are removed here; sanitize does that.
IdeOpenEditorFilesSnapshot IdeOpenEditorFilesRestoreHelper::decode(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = value.toMap();
    IdeOpenEditorFilesSnapshot snapshot;
    const QVariant paths = map.value(QStringLiteral("openFilePaths"));
    // toMap puts in a QStringList, so that type is accepted beside a general QVariantList.
    if (paths.typeId() == QMetaType::QVariantList || paths.typeId() == QMetaType::QStringList) {
        for (const QVariant& entry : paths.toList()) {
            if (entry.typeId() != QMetaType::QString)
                continue;
            const QString path = slashed(entry.toString());
            if (!path.isEmpty())
                snapshot.openFilePaths.append(path);
        }
    }
    const QVariant selected = map.value(QStringLiteral("selectedFilePath"));
    if (selected.typeId() == QMetaType::QString && !selected.toString().isEmpty())
        snapshot.selectedFilePath = slashed(selected.toString());
    const QVariant viewports = map.value(QStringLiteral("viewports"));
    if (viewports.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = viewports.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QString key = slashed(it.key());
            // Relies on openFilePaths being decoded already; a viewport whose path is not among
            // the open files is dropped.
            if (key.isEmpty() || !snapshot.openFilePaths.contains(key))
                continue;
            if (auto viewport = IdeEditorViewport::fromMap(it.value()))
                snapshot.viewports.append({key, *viewport});
        }
    }
    return snapshot;
}

// Reduces the live tabs to what is worth saving: empty paths, ephemeral tabs and repeats go, and
// the first occurrence keeps its place. For "a\b.txt", "a/b.txt" and "c.txt" with no selection,
// the open files are "a/b.txt" and "c.txt", and "c.txt" is selected.
IdeOpenEditorFilesSnapshot IdeOpenEditorFilesRestoreHelper::persistableSnapshot(
    const QStringList& paths, const std::optional<QString>& selectedPath, const IdeEditorViewportList& viewports)
{
    IdeOpenEditorFilesSnapshot snapshot;
    QSet<QString> taken;
    for (const QString& raw : paths) {
        const QString path = slashed(raw);
        if (path.isEmpty() || isEphemeralEditorPath(path) || taken.contains(path))
            continue;
        taken.insert(path);
        snapshot.openFilePaths.append(path);
    }
    const QString selected = selectedPath ? slashed(*selectedPath) : QString();
    // A selection that was filtered out, such as a preview tab, gives way to the last kept file.
    // With no file kept, the selection stays none.
    if (selectedPath && taken.contains(selected))
        snapshot.selectedFilePath = selected;
    else if (!snapshot.openFilePaths.isEmpty())
        snapshot.selectedFilePath = snapshot.openFilePaths.last();
    snapshot.viewports = viewportsOf(snapshot.openFilePaths, viewports);
    return snapshot;
}

IdeOpenEditorFilesSnapshot IdeOpenEditorFilesRestoreHelper::sanitize(const ExistsTest& exists,
                                                                     const QStringList& paths,
                                                                     const std::optional<QString>& selectedPath,
                                                                     const IdeEditorViewportList& viewports)
{
    // Filtering comes first, so the exists test runs once for each distinct path and not for
    // ephemeral tabs.
    const IdeOpenEditorFilesSnapshot persistable = persistableSnapshot(paths, selectedPath, viewports);
    IdeOpenEditorFilesSnapshot snapshot;
    for (const QString& path : persistable.openFilePaths)
        if (exists(path))
            snapshot.openFilePaths.append(path);
    // The fallback here is the first remaining file, not the last. With a, b and c open and b
    // selected but gone from disk, a is selected. If no selection was given, persistableSnapshot
    // has already chosen c, and c stays as long as it exists.
    if (persistable.selectedFilePath && snapshot.openFilePaths.contains(*persistable.selectedFilePath))
        snapshot.selectedFilePath = persistable.selectedFilePath;
    else if (!snapshot.openFilePaths.isEmpty())
        snapshot.selectedFilePath = snapshot.openFilePaths.first();
    snapshot.viewports = viewportsOf(snapshot.openFilePaths, persistable.viewports);
    return snapshot;
}

// Chooses the test by the kind of path: an external one is decoded to its absolute form for
// externalExists, any other goes to projectExists as it stands. An external path that cannot be
// decoded counts as missing.
bool IdeOpenEditorFilesRestoreHelper::existsOnDisk(const ExistsTest& externalExists, const QString& path,
                                                   const ExistsTest& projectExists)
{
    if (path.isEmpty() || isEphemeralEditorPath(path))
        return false;
    if (IdeExternalEditorPathHelper::isExternalEditorPath(path)) {
        const auto absolute = IdeExternalEditorPathHelper::decodeAbsolute(path);
        return absolute && externalExists(*absolute);
    }
    return projectExists(path);
}

// Preview and performance tabs are recognised by their path alone. persistableSnapshot and
// existsOnDisk both ask here, so a new kind of temporary tab needs adding only in this place.
bool IdeOpenEditorFilesRestoreHelper::isEphemeralEditorPath(const QString& path)
{
    return ChatMermaidPreviewHelper::isPreviewPath(path) || PreviewPerformanceTabHelper::isPerformancePath(path);
}

// Forgets the project's snapshots for all users, in memory only; the stored values stay. The next
// write for the project then reaches the storage even when the tabs are unchanged.
void IdeOpenEditorFilesRestoreHelper::discardLastWritten(const QString& projectId)
{
    const QString project = projectId.trimmed();
    if (project.isEmpty())
        return;
    // The closing underscore ends the project id, so discarding "p1" leaves the keys of "p10"
    // alone.
    const QString keys = QLatin1String(storagePrefix) + project + QLatin1Char('_');
    lastWritten().removeIf([&](const auto& entry) { return entry.key().startsWith(keys); });
}
