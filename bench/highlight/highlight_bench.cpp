// The syntax highlighter next to highlight.js on the same files in the same run,
// in rounds in which the two take turns (medians of the rounds are compared).
// The corpus is real, distinct files of Dart, TypeScript, JavaScript, HTML,
// CSS, JSON and YAML found below the search roots (by default the checkout's
// npm caches and sources, which ./dev installs from its lockfiles, and
// /usr/share), each file once by content, minified files left out, up to an
// equal share of the corpus size per language.
//   1. full highlighting of the corpus (every line through the grammar and
//      rendered into spans, as the editor does on first paint). Our grammar
//      takes each line alone; highlight.js carries its state across the lines
//      of a file: beside highlight.js on whole files, highlight.js on each
//      line alone, the same work as ours;
//   2. one keystroke in the middle of a 100,000-line file (the first 100,000
//      lines of the longest unminified JavaScript or TypeScript file found):
//      the edit is told to the highlighter and the edited line and the visible
//      screen around it are highlighted again. highlight.js has no incremental
//      mode: the like-for-like figure, printed first, is the whole edited file
//      highlighted again on both sides, ours through the grammar alone; then
//      ours by a fresh highlighter, whose cache of spans by line text serves
//      the file's repeated lines; then the visible screen alone highlighted
//      again (the screen's text alone, on both sides); then ours for the
//      edited line alone, which the peer cannot do.
// The peer needs highlight.js from bench/highlight/package-lock.json; when
// node_modules is missing this program runs `npm ci --ignore-scripts` there
// first and says so.
//
//   bench_highlight [--mb N] [ROOT...]   corpus size in MB (default 10), search roots

#include "services/scrivel/syntax_highlighter.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/scriv_editor_theme_mapper.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Language {
    const char* peerName;
    QStringList extensions;
    HighlightGrammar grammar;
};

const Language languages[] = {
    {"dart", {"dart"}, HighlightGrammar::dart()},
    {"typescript", {"ts"}, HighlightGrammar::typescript()},
    {"javascript", {"js", "mjs", "cjs"}, HighlightGrammar::javascript()},
    {"xml", {"html", "htm"}, HighlightGrammar::xml()},
    {"css", {"css"}, HighlightGrammar::css()},
    {"json", {"json"}, HighlightGrammar::json()},
    {"yaml", {"yaml", "yml"}, HighlightGrammar::yaml()},
};

struct FoundFile {
    QString path;
    QString text;
    int lines = 0;
};

// A file worth highlighting: valid UTF-8, not minified (at most one line in a
// thousand longer than the highlighter highlights).
std::optional<FoundFile> readSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    int lines = 0;
    int longLines = 0;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        longLines += i - lineStart > SyntaxHighlighter::maxHighlightedLineLength ? 1 : 0;
        lineStart = i + 1;
        ++lines;
    }
    if (longLines * 1000 > lines)
        return std::nullopt;
    return FoundFile{path, std::move(text), lines};
}

// The files of each language below the roots, in path order, each content once.
QHash<QString, QStringList> findFiles(const QStringList& roots)
{
    QHash<QString, QString> languageOf;
    for (const auto& language : languages)
        for (const QString& extension : language.extensions)
            languageOf.insert(extension, QLatin1String(language.peerName));
    QHash<QString, QStringList> found;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString language = languageOf.value(QFileInfo(path).suffix().toLower());
            if (!language.isEmpty() && !path.contains(QLatin1String("/build")))
                found[language].append(path);
        }
    }
    for (auto& paths : found)
        std::sort(paths.begin(), paths.end());
    return found;
}

std::unique_ptr<SyntaxHighlighter> highlighterFor(HighlightGrammar grammar)
{
    const auto& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    return std::make_unique<SyntaxHighlighter>(ScrivEditorThemeMapper::buildTextStyle(palette),
                                               ScrivEditorThemeMapper::buildEditorTheme(palette),
                                               QList<HighlightGrammar>{}, grammar, grammar.name());
}

bool write(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool ensurePeerInstalled(const QString& dir)
{
    if (QFile::exists(dir + QStringLiteral("/node_modules/highlight.js/package.json")))
        return true;
    std::printf("highlight.js is not installed: running `npm ci --ignore-scripts` in %s\n", qPrintable(dir));
    QProcess npm;
    npm.setWorkingDirectory(dir);
    npm.setProcessChannelMode(QProcess::ForwardedChannels);
    npm.start(QStringLiteral("npm"), {QStringLiteral("ci"), QStringLiteral("--ignore-scripts")});
    return npm.waitForFinished(600000) && npm.exitStatus() == QProcess::NormalExit && npm.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double megabytes = 10;
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("--mb")) {
        megabytes = std::max(0.1, args[1].toDouble());
        args = args.mid(2);
    }
    const QString sourceRoot = QStringLiteral(ORVANE_SOURCE_ROOT);
    const QStringList roots = !args.isEmpty() ? args
                                              : QStringList{sourceRoot + QStringLiteral("/.cache"),
                                                            sourceRoot + QStringLiteral("/app"),
                                                            sourceRoot + QStringLiteral("/tests"),
                                                            QStringLiteral("/usr/share")};
    constexpr int roundCount = 3;
    constexpr int keystrokeLines = 100'000;
    constexpr int editCount = 1000;
    constexpr int peerEdits = 3;
    constexpr int visibleLines = 60;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const qint64 perLanguage = qint64(megabytes * 1024 * 1024 / std::size(languages));

    struct CorpusFile {
        const Language* language;
        QString path;
        QStringList lines;
    };
    QList<CorpusFile> corpus;
    qint64 bytes = 0;
    QJsonArray manifestFiles;
    const QHash<QString, QStringList> found = findFiles(roots);
    QSet<QByteArray> seen;
    std::optional<FoundFile> longest; // the keystroke's file
    const Language* longestLanguage = nullptr;
    for (const auto& language : languages) {
        const QString name = QLatin1String(language.peerName);
        const bool script = name == QLatin1String("javascript") || name == QLatin1String("typescript");
        qint64 taken = 0;
        int files = 0;
        for (const QString& path : found.value(name)) {
            // Past its share a language is read further only for the keystroke's file.
            if (taken >= perLanguage && (!script || QFileInfo(path).size() < keystrokeLines * 16))
                continue;
            auto source = readSource(path);
            if (!source)
                continue;
            if (script && source->lines >= keystrokeLines && (!longest || source->lines > longest->lines)) {
                longest = source;
                longestLanguage = &language;
            }
            const QByteArray utf8 = source->text.toUtf8();
            const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1);
            if (taken >= perLanguage || seen.contains(digest))
                continue;
            seen.insert(digest);
            taken += utf8.size();
            ++files;
            corpus.append({&language, path, source->text.split(QLatin1Char('\n'))});
            manifestFiles.append(QJsonObject{{"path", path}, {"language", language.peerName}});
        }
        bytes += taken;
        std::printf("  %-10s %5d files %7.2f MB\n", language.peerName, files, double(taken) / (1024 * 1024));
    }
    if (corpus.isEmpty() || !longest) {
        std::fprintf(stderr, "no corpus below %s (or no script file of %d lines)\n", qPrintable(roots.join(u' ')),
                     keystrokeLines);
        return 2;
    }

    // 1. Full highlighting: every line of every file (timed in the rounds below).
    qint64 spans = 0;
    const auto fullPass = [&] {
        const auto start = Clock::now();
        spans = 0;
        for (const auto& file : corpus) {
            auto highlighter = highlighterFor(file.language->grammar);
            for (const QString& line : file.lines) {
                const auto span = highlighter->highlightLine(line);
                spans += span ? span->children.size() + 1 : 0;
            }
        }
        return seconds(Clock::now() - start);
    };

    // 2. One keystroke in the middle of the first 100,000 lines of a real file.
    const Language& script = *longestLanguage;
    QStringList big = longest->text.split(QLatin1Char('\n')).mid(0, keystrokeLines);
    const QString bigPath = dir.filePath(QStringLiteral("keystroke.%1").arg(script.extensions.first()));
    if (!write(bigPath, big.join(QLatin1Char('\n'))))
        return 2;
    const int editLine = keystrokeLines / 2;
    const int editColumn = int(std::min<qsizetype>(4, big[editLine].size()));
    auto highlighter = highlighterFor(script.grammar);
    const int firstVisible = editLine - visibleLines / 2;
    for (int line = firstVisible; line < firstVisible + visibleLines; ++line)
        highlighter->getLineSpan(line, big[line]);
    Clock::duration editedLineOnly{};
    Clock::duration wholeScreen{};
    for (int edit = 0; edit < editCount; ++edit) {
        big[editLine].insert(editColumn, QLatin1Char('x'));
        const auto start = Clock::now();
        highlighter->applyDocumentEdit(editLine, editColumn, editColumn, QStringLiteral("x"), QString());
        highlighter->invalidateLines({editLine});
        highlighter->getLineSpan(editLine, big[editLine]);
        const auto lineDone = Clock::now();
        for (int line = firstVisible; line < firstVisible + visibleLines; ++line)
            highlighter->getLineSpan(line, big[line]);
        const auto screenDone = Clock::now();
        editedLineOnly += lineDone - start;
        wholeScreen += screenDone - start;
    }
    const double oursLine = seconds(editedLineOnly) / editCount;
    const double oursScreen = seconds(wholeScreen) / editCount;
    // The screen highlighted again as highlight.js does it: the screen's text
    // alone, by a fresh highlighter (the spans of a highlighter that has
    // seen the lines are kept by their text, so it would read them again).
    Clock::duration screenAgain{};
    for (int edit = 0; edit < editCount; ++edit) {
        const auto start = Clock::now();
        auto fresh = highlighterFor(script.grammar);
        for (int line = 0; line < visibleLines; ++line)
            fresh->getLineSpan(line, big[firstVisible + line]);
        screenAgain += Clock::now() - start;
    }
    const double oursScreenAgain = seconds(screenAgain) / editCount;
    // The whole file again: through the grammar alone (no cache), and by a
    // fresh highlighter whose cache by line text serves repeated lines.
    const auto wholeFileAgain = [&](bool cached) {
        double best = 1e9;
        for (int edit = 0; edit < peerEdits; ++edit) {
            const auto start = Clock::now();
            auto fresh = highlighterFor(script.grammar);
            for (int line = 0; line < keystrokeLines; ++line) {
                if (cached)
                    fresh->getLineSpan(line, big[line]);
                else
                    (void)fresh->highlightLine(big[line]);
            }
            best = std::min(best, seconds(Clock::now() - start));
        }
        return best;
    };

    // The peer on the same files.
    const QString benchDir = QStringLiteral(ORVANE_HIGHLIGHT_BENCH_DIR);
    if (!ensurePeerInstalled(benchDir)) {
        std::fprintf(stderr, "cannot install highlight.js\n");
        return 1;
    }
    const QJsonObject manifest{{"files", manifestFiles},
                               {"rounds", 1},
                               {"keystroke", QJsonObject{{"path", bigPath},
                                                         {"language", script.peerName},
                                                         {"line", editLine},
                                                         {"column", editColumn},
                                                         {"firstVisible", firstVisible},
                                                         {"visibleLines", visibleLines},
                                                         {"edits", peerEdits}}}};
    const QString manifestPath = dir.filePath(QStringLiteral("manifest.json"));
    QFile manifestFile(manifestPath);
    if (!manifestFile.open(QIODevice::WriteOnly))
        return 2;
    manifestFile.write(QJsonDocument(manifest).toJson());
    manifestFile.close();
    // Ours and the peer take turns, round by round, so that both meet the same
    // load: each round times our full pass and our whole file again, then runs
    // the peer once (one full pass, and the best of its edits); the medians of
    // the rounds are compared.
    std::vector<double> oursFullRounds, oursWholeRounds, oursCachedRounds, peerFullRounds, peerLineRounds,
        peerKeystrokeRounds, peerScreenRounds;
    for (int round = 0; round < roundCount; ++round) {
        oursFullRounds.push_back(fullPass());
        oursWholeRounds.push_back(wholeFileAgain(false));
        oursCachedRounds.push_back(wholeFileAgain(true));
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral("node"), {benchDir + QStringLiteral("/peer.mjs"), manifestPath});
        if (!peer.waitForFinished(3600000) || peer.exitCode() != 0) {
            std::fprintf(stderr, "the peer failed\n");
            return 1;
        }
        const QJsonObject peerResult = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
        peerFullRounds.push_back(peerResult.value("fullSeconds").toDouble());
        peerLineRounds.push_back(peerResult.value("lineSeconds").toDouble());
        peerKeystrokeRounds.push_back(peerResult.value("keystrokeSeconds").toDouble());
        peerScreenRounds.push_back(peerResult.value("screenSeconds").toDouble());
    }
    const double ours = median(oursFullRounds);
    const double oursWholeFile = median(oursWholeRounds);
    const double oursCachedFile = median(oursCachedRounds);
    const double peerFull = median(peerFullRounds);
    const double peerLines = median(peerLineRounds);
    const double peerKeystroke = median(peerKeystrokeRounds);
    const double peerScreen = median(peerScreenRounds);

    const double mb = double(bytes) / (1024 * 1024);
    std::printf("corpus: %.2f MB in %lld files (%lld spans)\n", mb, qint64(corpus.size()), spans);
    std::printf("full highlighting (median of %d alternating rounds; ours takes each line alone)\n", roundCount);
    std::printf("  whole files         ours %8.3f s (%6.1f MB/s)   highlight.js %8.3f s (%6.1f MB/s)   ratio %.2fx\n",
                ours, mb / ours, peerFull, mb / peerFull, peerFull / ours);
    std::printf("  each line alone     ours %8.3f s                highlight.js %8.3f s (%6.1f MB/s)   ratio %.2fx\n",
                ours, peerLines, mb / peerLines, peerLines / ours);
    std::printf("one keystroke in the first %d lines of %s (the whole file and the peer: median over %d alternating "
                "rounds of the best of %d; ours incremental: mean of %d)\n",
                keystrokeLines, qPrintable(longest->path), roundCount, peerEdits, editCount);
    std::printf("  whole file again     ours %8.2f ms   highlight.js %8.2f ms   ratio %.2fx (ours through the grammar "
                "alone, no cache)\n",
                oursWholeFile * 1e3, peerKeystroke * 1e3, peerKeystroke / oursWholeFile);
    std::printf("    with the cache     ours %8.2f ms   highlight.js %8.2f ms   ratio %.2fx (a fresh highlighter; its "
                "cache by line text serves the file's repeated lines)\n",
                oursCachedFile * 1e3, peerKeystroke * 1e3, peerKeystroke / oursCachedFile);
    std::printf("  %d-line screen again ours %8.2f us   highlight.js %8.2f us   ratio %.1fx (the screen's text alone, "
                "ours by a fresh highlighter)\n",
                visibleLines, oursScreenAgain * 1e6, peerScreen * 1e6, peerScreen / oursScreenAgain);
    std::printf("  ours incremental, which the peer cannot do: the edited line %.2f us; the edited line and the "
                "screen's other lines from the cache %.2f us\n",
                oursLine * 1e6, oursScreen * 1e6);
    return 0;
}
