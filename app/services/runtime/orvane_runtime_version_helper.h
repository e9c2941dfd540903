#pragma once
// The one version comparison of the toolchain. A version text is read as its
// first three dot-separated integers after normalisation; a piece that is not a
// plain integer ("0-beta") counts as 0, and pieces after the third are ignored.

#include <QList>
#include <QString>

class OrvaneRuntimeVersionHelper {
public:
    // Trims, drops one leading "v"/"V", then a leading run of "~^<>=", then keeps
    // the text before the first space: " v3.44.4 (note)" -> "3.44.4".
    static QString normalize(const QString& version);
    static QList<int> parts(const QString& version);
    // True when `version` is at least `minimum` in its first three parts.
    static bool isAtLeast(const QString& version, const QString& minimum);

    OrvaneRuntimeVersionHelper() = delete;
};
