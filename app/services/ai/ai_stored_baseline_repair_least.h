#pragma once
// Least form of the repair of a stored diff baseline, until the diff baselines
// of the editor's review land with their short-lived cache of committed texts:
// an empty stored baseline becomes the file's text at the last commit, read
// with one "git show HEAD:<path>" through the git runner (with its time-out)
// on every call, uncached. A path outside the project folder, a file git does
// not know, or any git failure leaves the stored text as it was.

#include <QCoro/QCoroTask>
#include <QString>

namespace AiStoredBaselineRepairLeast {

QCoro::Task<QString> repairStoredBaselineAsync(QString projectFolder, QString path, QString stored);

} // namespace AiStoredBaselineRepairLeast
