#pragma once
// Where each open file was scrolled and selected, kept per editor path for the
// life of the process so that a file opened again shows the same place. The
// code editor on screen registers how its viewport is read; until one does,
// capturing records nothing. UI thread only.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

struct IdeEditorViewport {
    double verticalOffset = 0;
    double horizontalOffset = 0;
    qint64 selectionBase = 0;
    qint64 selectionExtent = 0;

    bool operator==(const IdeEditorViewport&) const = default;

    // A map with the four keys, each a number; NaN offsets fail, negative
    // values become 0. None otherwise.
    static std::optional<IdeEditorViewport> fromMap(const QVariant& value);
    // Whether the live offsets (none: the axis has no position) are this
    // viewport's, within 2 px; a missing axis matches a saved offset up to 2.
    bool matchesLiveOffsets(std::optional<double> vertical, std::optional<double> horizontal) const;
    // The four keys in their stored order.
    QVariantMap toMap() const;
};

class IdeEditorViewportHelper {
public:
    using MountedCapture = std::function<std::optional<std::pair<QString, IdeEditorViewport>>()>;

    static void discardPath(const QString& path);
    // Re-keys every entry through `mapping`; an entry already under the new key wins.
    static void remapPaths(const std::function<QString(const QString&)>& mapping);
    static void clear();
    // Records the viewport of the code editor on screen, when one registered.
    static void captureMounted();
    static void setMountedCapture(MountedCapture capture);
    // The stored viewports of `paths` ("/" separators), in the order of `paths`.
    static QList<std::pair<QString, IdeEditorViewport>> snapshotForPaths(const QStringList& paths);
    static void restoreAll(const QList<std::pair<QString, IdeEditorViewport>>& viewports);
    static std::optional<IdeEditorViewport> viewportForPath(const QString& path);
    static void store(const QString& path, const IdeEditorViewport& viewport);

    IdeEditorViewportHelper() = delete;
};
