#pragma once
// From the analyzer's diagnostics to what the explorer draws. The analyzer
// controller is not here yet: callers hand in the paths of the files that
// currently have an error.

#include "model/ide/ide_diagnostic_mark.h"

#include <QHash>
#include <QString>
#include <QStringList>

class ScrivDiagnosticsBridge {
public:
    // Files with an error and every ancestor folder of them are marked as
    // errors; keys are normalised project-relative paths.
    static QHash<QString, IdeDiagnosticMark> explorerMarksByPath(const QStringList& filesWithErrors);
};
