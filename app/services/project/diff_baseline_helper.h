#pragma once
// Which text counts as the "before" side of a file's diff: a usable stored
// baseline, the workbench's text, the file on disk, or the committed text
// (read through the GitDiffBaselineHelper the caller hands in), and how an
// empty stored baseline is repaired.

#include <QCoro/QCoroTask>

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

class GitDiffBaselineHelper;

class DiffBaselineHelper {
public:
    // The marker of a baseline whose text was left out of a lightweight map.
    static constexpr QChar omittedTextMarker = QChar(0x0001);

    // Present, not empty and not the marker alone.
    static bool isUsableBaselineText(QStringView text);

    // First found: the known baseline, the workbench text (both when not
    // empty), the file on disk (even empty), the committed text when not
    // empty; else "".
    static QString resolveBeforeEdit(GitDiffBaselineHelper& committed, const std::optional<QString>& known,
                                     const std::optional<QString>& projectFolder, const QString& path,
                                     const std::optional<QString>& workbenchContent);
    // The stored baseline, or the committed text when the stored one is empty.
    static QString repairStoredBaseline(GitDiffBaselineHelper& committed, const std::optional<QString>& projectFolder,
                                        const QString& path, const QString& stored);
    static QCoro::Task<QString> repairStoredBaselineAsync(GitDiffBaselineHelper& committed,
                                                          std::optional<QString> projectFolder, QString path,
                                                          QString stored);

    // The usable baseline of `path`, tolerant of slash direction, a leading
    // "/" and a path given by its file name alone; none when two different
    // keys end with the same name.
    static std::optional<QString> lookupInBaselineMap(const QMap<QString, QString>& baselines, const QString& path);
    // The same lookup over every value (`usableOnly` false) or the usable ones.
    static std::optional<QString> lookupByPath(const QMap<QString, QString>& map, const QString& path,
                                               bool usableOnly);
    // Backslashes become "/" and one leading "/" goes.
    static QString normalizedKey(const QString& path);
};
