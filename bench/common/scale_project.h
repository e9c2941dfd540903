#pragma once
// A deterministic large project for the benchmarks at scale: `files` source
// files of a few hundred bytes below `folder` (50 files a module, 100 modules
// a group), every `matchEvery`-th holding `needle` on its last line. The same
// arguments always give the same tree, byte for byte.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace scale_project {

inline constexpr int filesPerModule = 50;
inline constexpr int modulesPerGroup = 100;

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray sourceBody(int index, bool withNeedle, const QByteArray& needle)
{
    QByteArray text = "import { helper } from './helper';\n\nexport function f" + QByteArray::number(index) +
                      "(value: number): number {\n  const doubled = value * 2;\n  return helper(doubled);\n}\n";
    if (withNeedle)
        text += "// " + needle + " marks this file\n";
    return text;
}

// The relative path of source file `index` below `folder`.
inline QString sourcePath(const QString& folder, int index)
{
    return QStringLiteral("%1/group_%2/module_%3/file_%4.ts")
        .arg(folder)
        .arg(index / (filesPerModule * modulesPerGroup))
        .arg(index / filesPerModule)
        .arg(index);
}

// Writes the files below root; false when one cannot be written.
inline bool generate(const QString& root, const QString& folder, int files, int matchEvery, const QByteArray& needle)
{
    for (int i = 0; i < files; ++i) {
        const QString path = root + QLatin1Char('/') + sourcePath(folder, i);
        if (i % filesPerModule == 0 && !QDir().mkpath(path.section(QLatin1Char('/'), 0, -2)))
            return false;
        if (!writeFile(path, sourceBody(i, matchEvery > 0 && i % matchEvery == 0, needle)))
            return false;
    }
    return true;
}

} // namespace scale_project
