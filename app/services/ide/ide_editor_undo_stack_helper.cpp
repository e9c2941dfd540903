// One undo history per editor path, kept for the life of the process so that a reopened file can still undo.
#include "services/ide/ide_editor_undo_stack_helper.h"

#include "services/scrivel/undo_redo.h"

#include <QHash>

#include <memory>

namespace {

using Histories = QHash<QString, std::shared_ptr<UndoRedoController>>;

Histories& histories()
{
    static Histories stored;
    return stored;
}

QString normalized(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

UndoRedoController& IdeEditorUndoStackHelper::controllerForPath(const QString& path)
{
    auto& slot = histories()[normalized(path)];
    if (!slot)
        slot = std::make_shared<UndoRedoController>();
    return *slot;
}

UndoRedoController* IdeEditorUndoStackHelper::existingControllerForPath(const QString& path)
{
    const auto it = histories().constFind(normalized(path));
    return it == histories().cend() ? nullptr : it.value().get();
}

void IdeEditorUndoStackHelper::discardPath(const QString& path)
{
    if (auto history = histories().take(normalized(path)))
        history->clear();
}

void IdeEditorUndoStackHelper::discardAll()
{
    const Histories all = std::exchange(histories(), {});
    for (const auto& history : all)
        history->clear();
}

void IdeEditorUndoStackHelper::remapPaths(const std::function<QString(const QString&)>& mapping)
{
    Histories& stored = histories();
    Histories remapped;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (normalized(mapping(it.key())) == it.key())
            remapped.insert(it.key(), it.value());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString target = normalized(mapping(it.key()));
        if (target == it.key() || target.isEmpty())
            continue;
        if (auto replaced = remapped.value(target))
            replaced->clear();
        remapped.insert(target, it.value());
    }
    stored = std::move(remapped);
}
