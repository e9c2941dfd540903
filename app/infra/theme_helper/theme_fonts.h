#pragma once
// The typeface files of the theme, loaded into the application's font
// database at start-up: Inter in the weights the text styles use, and the
// colour emoji font that follows Inter for glyphs Inter lacks. The files come
// from the system's font packages; a missing file is reported and skipped, so
// the platform's fallback font shows instead.

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// One font file, checked off the UI thread: a file on disk is added by its
// path (the font engine maps it), a resource by its bytes.
struct FontFileData {
    QString path;
    QByteArray data; // a resource's bytes; empty for a file on disk
    bool readable = false;
};

struct FontLoadResult {
    QStringList loadedFiles;
    QStringList missingFiles;  // not found or unreadable
    QStringList rejectedFiles; // read, but not a font the database accepts
    QStringList families;      // families the loaded files added
};

namespace ThemeFonts {

// Folders searched for the files, in order.
QStringList defaultSearchDirs();

// The Inter file of one weight (100..900, upright), e.g. 600 -> "Inter-SemiBold.otf".
QString interFileName(int weight);
inline const QString emojiFileName = QStringLiteral("NotoColorEmoji.ttf");

// The path of `fileName` in the first folder that holds it; the name in the
// first folder when none does (so the load reports it missing).
QString locate(const QString& fileName, const QStringList& searchDirs);

// Inter in `weights` plus the emoji font, located in `searchDirs`.
QStringList filesFor(const QList<int>& weights, const QStringList& searchDirs = defaultSearchDirs());

// The faces (weight, italic) the font database offers of `family`; none when
// it lacks the family.
QSet<QPair<int, bool>> facesOf(const QString& family);

// The theme's faces the font database offers already, from the platform's
// fonts: Inter's upright weights, and whether the emoji font is there.
struct OfferedFaces {
    QSet<int> interWeights;
    bool emoji = false;
};
OfferedFaces offeredFaces();
// filesFor() without the files of faces `offered` holds: adding the file of an
// installed font again parses it once more and adds nothing.
QStringList filesFor(const QList<int>& weights, const OfferedFaces& offered,
                     const QStringList& searchDirs = defaultSearchDirs());

// Checks (files on disk) or reads (resources) the files on a worker thread. The future may be shared by several waiters.
QFuture<QList<FontFileData>> read(QStringList files);
// read() of the files `listFiles` names, called on the worker thread too.
QFuture<QList<FontFileData>> readListed(std::function<QStringList()> listFiles);
// read() of filesFor(weights, offeredFaces()), all on a worker thread: the
// first question to the font database fills it from the platform's fonts,
// which takes a while; meanwhile the UI thread goes on.
QFuture<QList<FontFileData>> readMissing(QList<int> weights);
// Adds read files to the font database (UI thread). A file added before is
// not added again but counts as loaded.
FontLoadResult add(const QList<FontFileData>& files);
// read() then add().
QCoro::Task<FontLoadResult> load(QStringList files);
// readListed() then add().
QCoro::Task<FontLoadResult> load(std::function<QStringList()> listFiles);

} // namespace ThemeFonts
