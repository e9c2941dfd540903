#pragma once
// The question asked when a file changed on disk while it had unsaved edits:
// the session holds the file's saves until the user keeps their version
// (overwriting the disk), takes the disk's (dropping the edit), or compares
// the two first. Dismissing decides nothing: the tab keeps its mark and the
// question comes again (on Ctrl+S, or when the file is selected again).

#include <QCoro/QCoroTask>

#include <QString>

class ControllerIdeSession;
class OrvaneModalRoute;
class QWidget;

enum class ChangedOnDiskChoice { undecided, keepMine, takeDisk, compare };

QString changedOnDiskMessage(const QString& path);

QWidget* buildChangedOnDiskDialog(OrvaneModalRoute& route, const QString& path);
// The differences between the disk's text (old) and the user's (new), with
// the two final answers.
QWidget* buildChangedOnDiskCompareDialog(OrvaneModalRoute& route, const QString& path, const QString& diskText,
                                         const QString& editedText);

// Asks about `path` (comparing when asked to) and applies the answer to the
// session. Does nothing when the path is not held, or the question is open.
QCoro::Task<void> askAboutChangedOnDisk(QWidget* context, ControllerIdeSession& session, QString path);
