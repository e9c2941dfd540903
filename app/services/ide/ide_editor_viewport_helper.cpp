// Where each open file was scrolled and selected, kept per editor path so a reopened file shows the same place.
#include "services/ide/ide_editor_viewport_helper.h"

#include <QHash>

#include <cmath>

namespace {

// QString::replace edits in place, so a copy is made and the caller's path stays as it was. Every
// key that goes into the store or is looked up in it passes through here; a lookup with a raw
// "src\a.cpp" would miss the entry kept under "src/a.cpp".
QString slashedPath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A function-local static is built at the first call, so the store does not depend on the order in
// which other globals are initialised.
QHash<QString, IdeEditorViewport>& viewportStore()
{
    static QHash<QString, IdeEditorViewport> viewports;
    return viewports;
}

// Holds an empty std::function until setMountedCapture fills it; captureMounted tests for that
// before calling it.
IdeEditorViewportHelper::MountedCapture& mountedCapture()
{
    static IdeEditorViewportHelper::MountedCapture capture;
    return capture;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<IdeEditorViewport> IdeEditorViewport::fromMap(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant keys[] = {map.value(QStringLiteral("verticalOffset")), map.value(QStringLiteral("horizontalOffset")),
                             map.value(QStringLiteral("selectionBase")), map.value(QStringLiteral("selectionExtent"))};
    for (const QVariant& key : keys)
        if (!isNumber(key))
            return std::nullopt;
    const double vertical = keys[0].toDouble();
    const double horizontal = keys[1].toDouble();
    // Only the offsets need this test. A NaN selection fails the d > 0 comparison below and
    // becomes 0.
    if (std::isnan(vertical) || std::isnan(horizontal))
        return std::nullopt;
    // A stored infinity or a selection beyond the integer range cannot be a
    // real position; it is read as the start.
    const auto offset = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
    // 9.0e15 lies just under 2^53 (about 9.007e15), so whole numbers below it are exact in a
    // double and the cast to qint64 cannot overflow. 12.7 becomes 12, -3 becomes 0 and 1e16
    // becomes 0.
    const auto selection = [](const QVariant& v) {
        const double d = v.toDouble();
        return d > 0 && d < 9.0e15 ? qint64(d) : qint64(0);
    };
    return IdeEditorViewport{offset(vertical), offset(horizontal), selection(keys[2]), selection(keys[3])};
}

QVariantMap IdeEditorViewport::toMap() const
{
    // A QVariantMap keeps its keys sorted, and the key-value store writes them
    // in that order; readers look keys up by name.
    return QVariantMap{{QStringLiteral("verticalOffset"), verticalOffset},
                       {QStringLiteral("horizontalOffset"), horizontalOffset},
                       {QStringLiteral("selectionBase"), selectionBase},
                       {QStringLiteral("selectionExtent"), selectionExtent}};
}

void IdeEditorViewportHelper::discardPath(const QString& path)
{
    viewportStore().remove(slashedPath(path));
}

// Builds a new hash in two passes. With "a" mapped to "b" and "b" mapped to itself, the first pass
// keeps "b" and the second finds the key taken and drops "a". When two moved entries meet on one
// target, the first in hash order stays, and that order is unspecified. The mapping runs twice for
// each key, so it must give the same answer both times.
void IdeEditorViewportHelper::remapPaths(const std::function<QString(const QString&)>& mapping)
{
    QHash<QString, IdeEditorViewport> remapped;
    auto& viewports = viewportStore();
    // Entries whose key does not move first, so that they win over moved ones.
    for (auto it = viewports.cbegin(); it != viewports.cend(); ++it)
        if (slashedPath(mapping(it.key())) == it.key())
            remapped.insert(it.key(), it.value());
    for (auto it = viewports.cbegin(); it != viewports.cend(); ++it) {
        const QString target = slashedPath(mapping(it.key()));
        // An empty target drops the entry, which lets a mapping remove paths as well as rename
        // them.
        if (target != it.key() && !target.isEmpty() && !remapped.contains(target))
            remapped.insert(target, it.value());
    }
    // Assigned only after both loops, since their iterators still read the old hash.
    viewports = std::move(remapped);
}

void IdeEditorViewportHelper::clear()
{
    viewportStore().clear();
}

void IdeEditorViewportHelper::captureMounted()
{
    if (!mountedCapture())
        return;
    // The callback may return none, or a path that is empty; either way the store keeps what it
    // had. Otherwise the new viewport overwrites the path's earlier one.
    if (auto captured = mountedCapture()(); captured && !captured->first.isEmpty())
        viewportStore().insert(slashedPath(captured->first), captured->second);
}

void IdeEditorViewportHelper::setMountedCapture(MountedCapture capture)
{
    mountedCapture() = std::move(capture);
}

// Paths with no stored viewport are left out, so the result can be shorter than the input. It
// reads the store alone: call captureMounted first if the editor on screen should be included with
// its current position.
QList<std::pair<QString, IdeEditorViewport>> IdeEditorViewportHelper::snapshotForPaths(const QStringList& paths)
{
    QList<std::pair<QString, IdeEditorViewport>> result;
    for (const QString& path : paths) {
        const QString key = slashedPath(path);
        const auto it = viewportStore().constFind(key);
        if (it != viewportStore().cend())
            result.append({key, it.value()});
    }
    return result;
}

// Merges into the store instead of replacing it: entries not listed stay, and for a repeated path
// the last one wins.
void IdeEditorViewportHelper::restoreAll(const QList<std::pair<QString, IdeEditorViewport>>& viewports)
{
    for (const auto& [path, viewport] : viewports) {
        const QString key = slashedPath(path);
        if (!key.isEmpty())
            viewportStore().insert(key, viewport);
    }
}

std::optional<IdeEditorViewport> IdeEditorViewportHelper::viewportForPath(const QString& path)
{
    const auto it = viewportStore().constFind(slashedPath(path));
    if (it == viewportStore().cend())
        return std::nullopt;
    return it.value();
}

void IdeEditorViewportHelper::store(const QString& path, const IdeEditorViewport& viewport)
{
    const QString key = slashedPath(path);
    if (!key.isEmpty())
        ::viewportStore().insert(key, viewport);
}

bool IdeEditorViewport::matchesLiveOffsets(std::optional<double> vertical, std::optional<double> horizontal) const
{
    // With 100 saved, a live 101.5 matches and a live 103 does not. With no live position, a saved
    // 1.5 matches and a saved 40 does not, because an axis that cannot scroll can only stand for
    // the start.
    const auto axisMatches = [](std::optional<double> live, double saved) {
        return live ? std::abs(*live - saved) <= 2.0 : saved <= 2.0;
    };
    return axisMatches(vertical, verticalOffset) && axisMatches(horizontal, horizontalOffset);
}
