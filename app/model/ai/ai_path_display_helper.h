#pragma once
// The one short form in which a file path is shown in the chat: work-log lines,
// tool-argument summaries, chip tooltips and diff cards never show the user's
// home folder or the app's storage layout. Pure text functions.

#include <QString>
#include <QStringList>
#include <QStringView>

class AiPathDisplayHelper {
public:
    // The path inside a managed project or an exported project when the path
    // lies in one; the last two segments of any other absolute path; a
    // relative path as given (trimmed, with "/" for "\").
    static QString forChat(QStringView path);
    // A drive letter with ":" and a slash, a leading "/", or "//" (after "\"
    // became "/").
    static bool looksLikeAbsolutePath(QStringView text);
    // Tool-argument keys whose value is a path.
    static bool looksLikePathKey(QStringView key);
    // The text with the machine-specific absolute paths in it (home folders,
    // the app's storage, drive paths; each up to the next blank) replaced by
    // their forChat form.
    static QString sanitizeText(const QString& text);
    // The last segment of a project folder's path.
    static QString forProjectRoot(QStringView path);
    // The shortest tail of the path's display form that no other path's
    // display form ends with (two segments at least when either of the last
    // two is a route group such as "(auth)"); the whole form when none is.
    static QString uniqueAmong(QStringView path, const QStringList& others);
};
