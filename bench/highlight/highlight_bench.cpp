// The syntax highlighter next to highlight.js on the same files in the same run,
// in rounds in which the two take turns (medians of the rounds are compared):
//   1. full highlighting of a 10 MB corpus mixing Dart, TypeScript,
//      JavaScript, HTML, CSS, JSON and YAML (every line through the grammar
//      and rendered into spans, as the editor does on first paint);
//   2. one keystroke in the middle of a 100,000-line Dart file: the edit is
//      told to the highlighter and the edited line and the visible screen
//      around it are highlighted again. highlight.js has no incremental mode:
//      the like-for-like figure, printed first, is the whole edited file
//      highlighted again on both sides (ours by a fresh highlighter); then
//      the visible screen alone highlighted again (the screen's text alone,
//      on both sides);
//      then ours for the edited line alone, which the peer cannot do.
// The peer needs highlight.js from bench/highlight/package-lock.json; when
// node_modules is missing this program runs `npm ci --ignore-scripts` there
// first and says so.
//
//   bench_highlight [--mb N]   corpus size in MB (default 10)

#include "services/scrivel/syntax_highlighter.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/scriv_editor_theme_mapper.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Language {
    const char* peerName;
    const char* extension;
    HighlightGrammar grammar;
    const char* block; // %1 is replaced by a running number
};

const Language languages[] = {
    {"dart", "dart", HighlightGrammar::dart(),
     "import 'package:flutter/material.dart';\n"
     "/// A counter page number %1.\n"
     "class Counter%1 extends StatefulWidget {\n"
     "  const Counter%1({super.key, required this.title});\n"
     "  final String title;\n"
     "  @override\n"
     "  State<Counter%1> createState() => _CounterState%1();\n"
     "}\n"
     "class _CounterState%1 extends State<Counter%1> {\n"
     "  int _count = %1; // current value\n"
     "  void _increment() => setState(() { _count += 0x1F; });\n"
     "  Widget build(BuildContext context) {\n"
     "    return Text('Count: $_count of ${widget.title}', style: const TextStyle(fontSize: 14.5));\n"
     "  }\n"
     "}\n"},
    {"typescript", "ts", HighlightGrammar::typescript(),
     "export interface Props%1 { name: string; count?: number }\n"
     "/** Sums the values of entry %1. */\n"
     "export function total%1(values: readonly number[], start = 0): number {\n"
     "  let sum: number = start;\n"
     "  for (const v of values) { sum += v * 1.5e3; }\n"
     "  const label = `total ${sum} for %1`;\n"
     "  if (/^[a-z]+$/i.test(label)) { return sum; } // never\n"
     "  return Math.max(sum, %1) as number;\n"
     "}\n"},
    {"javascript", "js", HighlightGrammar::javascript(),
     "const handler%1 = async (req, res) => {\n"
     "  const body = JSON.parse(req.body || '{}');\n"
     "  if (body.id === undefined) return res.status(400).send(\"missing id %1\");\n"
     "  /* look the record up */\n"
     "  const record = await db.find({ id: body.id, limit: %1 });\n"
     "  res.json({ ok: true, record, at: new Date().toISOString() });\n"
     "};\n"
     "module.exports.handler%1 = handler%1;\n"},
    {"xml", "html", HighlightGrammar::xml(),
     "<section id=\"part-%1\" class=\"card shadow\">\n"
     "  <!-- entry %1 -->\n"
     "  <h2 data-index=\"%1\">Title &amp; subtitle</h2>\n"
     "  <p>Some <em>text</em> with a <a href=\"/page/%1\" target=\"_blank\">link</a>.</p>\n"
     "  <img src=\"img/%1.png\" alt=\"picture\"/>\n"
     "</section>\n"},
    {"css", "css", HighlightGrammar::css(),
     ".card-%1 > .title:hover, #main a {\n"
     "  margin: 0 -2px 1.5em 4px;\n"
     "  color: #3a3a3a !important;\n"
     "  background: url(\"img/%1.png\") no-repeat;\n"
     "  transition: opacity 0.2s ease-in-out; /* fade */\n"
     "}\n"
     "@media (max-width: %1px) { .card-%1 { display: none; } }\n"},
    {"json", "json", HighlightGrammar::json(),
     "  {\n"
     "    \"id\": %1,\n"
     "    \"name\": \"item %1\",\n"
     "    \"price\": 12.5,\n"
     "    \"tags\": [\"a\", \"b\", \"c\"],\n"
     "    \"active\": true,\n"
     "    \"parent\": null\n"
     "  },\n"},
    {"yaml", "yaml", HighlightGrammar::yaml(),
     "- name: service-%1 # entry\n"
     "  image: \"registry.local/app:%1\"\n"
     "  replicas: 3\n"
     "  enabled: true\n"
     "  ports:\n"
     "    - 80\n"
     "    - 443\n"
     "  labels: { tier: backend, id: %1 }\n"},
};

QString fill(const Language& language, int count, qint64 targetBytes)
{
    QString out;
    if (QLatin1String(language.peerName) == QLatin1String("json"))
        out += QStringLiteral("[\n");
    int n = 0;
    while (out.size() < targetBytes && (count < 0 || n < count))
        out += QString::fromUtf8(language.block).arg(n++);
    if (QLatin1String(language.peerName) == QLatin1String("json"))
        out += QStringLiteral("  {}\n]\n");
    return out;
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
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--mb"))
        megabytes = std::max(0.1, args[2].toDouble());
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
    for (const auto& language : languages) {
        const QString text = fill(language, -1, perLanguage);
        const QString path = dir.filePath(QStringLiteral("corpus.%1").arg(QLatin1String(language.extension)));
        if (!write(path, text))
            return 2;
        bytes += text.toUtf8().size();
        corpus.append({&language, path, text.split(QLatin1Char('\n'))});
        manifestFiles.append(QJsonObject{{"path", path}, {"language", language.peerName}});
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

    // 2. One keystroke in the middle of a 100,000-line Dart file.
    const Language& dart = languages[0];
    QStringList big;
    for (int n = 0; big.size() < keystrokeLines; ++n)
        big += QString::fromUtf8(dart.block).arg(n).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    big = big.mid(0, keystrokeLines);
    const QString bigPath = dir.filePath(QStringLiteral("keystroke.dart"));
    if (!write(bigPath, big.join(QLatin1Char('\n'))))
        return 2;
    const int editLine = keystrokeLines / 2;
    const int editColumn = int(std::min<qsizetype>(4, big[editLine].size()));
    auto highlighter = highlighterFor(dart.grammar);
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
        auto fresh = highlighterFor(dart.grammar);
        for (int line = 0; line < visibleLines; ++line)
            fresh->getLineSpan(line, big[firstVisible + line]);
        screenAgain += Clock::now() - start;
    }
    const double oursScreenAgain = seconds(screenAgain) / editCount;
    const auto wholeFileAgain = [&] {
        double best = 1e9;
        for (int edit = 0; edit < peerEdits; ++edit) {
            const auto start = Clock::now();
            auto fresh = highlighterFor(dart.grammar);
            for (int line = 0; line < keystrokeLines; ++line)
                fresh->getLineSpan(line, big[line]);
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
                                                         {"language", "dart"},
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
    std::vector<double> oursFullRounds, oursWholeRounds, peerFullRounds, peerKeystrokeRounds, peerScreenRounds;
    for (int round = 0; round < roundCount; ++round) {
        oursFullRounds.push_back(fullPass());
        oursWholeRounds.push_back(wholeFileAgain());
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral("node"), {benchDir + QStringLiteral("/peer.mjs"), manifestPath});
        if (!peer.waitForFinished(3600000) || peer.exitCode() != 0) {
            std::fprintf(stderr, "the peer failed\n");
            return 1;
        }
        const QJsonObject peerResult = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
        peerFullRounds.push_back(peerResult.value("fullSeconds").toDouble());
        peerKeystrokeRounds.push_back(peerResult.value("keystrokeSeconds").toDouble());
        peerScreenRounds.push_back(peerResult.value("screenSeconds").toDouble());
    }
    const double ours = median(oursFullRounds);
    const double oursWholeFile = median(oursWholeRounds);
    const double peerFull = median(peerFullRounds);
    const double peerKeystroke = median(peerKeystrokeRounds);
    const double peerScreen = median(peerScreenRounds);

    const double mb = double(bytes) / (1024 * 1024);
    std::printf("corpus: %.2f MB in %lld files (%lld spans)\n", mb, qint64(corpus.size()), spans);
    std::printf("full highlighting (median of %d alternating rounds)\n", roundCount);
    std::printf("                    ours %8.3f s (%6.1f MB/s)   highlight.js %8.3f s (%6.1f MB/s)   ratio %.1fx\n",
                ours, mb / ours, peerFull, mb / peerFull, peerFull / ours);
    std::printf("one keystroke in a %d-line file (the whole file and the peer: median over %d alternating rounds of "
                "the best of %d; ours incremental: mean of %d)\n",
                keystrokeLines, roundCount, peerEdits, editCount);
    std::printf("  whole file again     ours %8.2f ms   highlight.js %8.2f ms   ratio %.1fx\n", oursWholeFile * 1e3,
                peerKeystroke * 1e3, peerKeystroke / oursWholeFile);
    std::printf("  %d-line screen again ours %8.2f us   highlight.js %8.2f us   ratio %.1fx (the screen's text alone, "
                "ours by a fresh highlighter)\n",
                visibleLines, oursScreenAgain * 1e6, peerScreen * 1e6, peerScreen / oursScreenAgain);
    std::printf("  ours incremental, which the peer cannot do: the edited line %.2f us; the edited line and the "
                "screen's other lines from the cache %.2f us\n",
                oursLine * 1e6, oursScreen * 1e6);
    return 0;
}
