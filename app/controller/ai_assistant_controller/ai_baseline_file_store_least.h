#pragma once
// Least form of the assistant's in-memory project files as the edit
// baselines read them, until the in-memory file edits land: no file is held,
// so every in-memory text is empty and the catalog is empty (a baseline is
// then found by its recorded path or by the file name among recorded paths).

#include <QString>
#include <QStringList>

class AiBaselineFileStoreLeast {
public:
    QString contentForPath(const QString&) const { return {}; }
    QStringList projectFilePaths() const { return {}; }
};
