#pragma once
// Whether a text can serve as the "before" side of a file's diff.

#include <QStringView>

class DiffBaselineHelper {
public:
    // A non-blank text other than the omitted-content marker U+0001.
    static bool isUsableBaselineText(QStringView text);
};
