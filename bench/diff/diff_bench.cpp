// Line diff benchmark program.
//   orvane_diff_bench generate similar[-LINES] OLD NEW
//                                                 LINES lines (200,000), 2 % of them changed
//   orvane_diff_bench generate unrelated OLD NEW  two 20,000-line files, almost nothing shared
//   orvane_diff_bench generate unrelated-large OLD NEW
//                                                 unrelated files of 58,000 and 83,000 lines drawn
//                                                 from the same ~870 distinct lines
//   orvane_diff_bench generate few-distinct-EDITS[-LINES] OLD NEW
//                                                 LINES lines (50,000) of 50 values, then EDITS edits
//   orvane_diff_bench run OLD NEW                 diff with 3 lines of context, print the
//                                                 unified lines to stdout and the timing to stderr
//   orvane_diff_bench floor OLD NEW LINES         read both files and hold LINES display lines, no more:
//                                                 the memory and time every run needs
//   orvane_diff_bench strategies OLD NEW          time the edit script alone with each strategy:
//                                                 the automatic choice next to the better walk
// run.sh in this folder runs it next to the command-line tools.

#include "kernels/diff/diff_ops.h"
#include "kernels/diff/text_diff_helper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringEncoder>
#include <QStringList>

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// Code-like lines; about a third are lines that recur everywhere (braces, blank
// lines, returns), as in real sources.
QString codeLine(std::mt19937_64& random, int index)
{
    static const char* const common[] = {"", "}", "{", "    return 0;", "  }", "#include <string>", "    }", "        break;"};
    if (std::uniform_int_distribution<int>(0, 9)(random) < 3)
        return QString::fromLatin1(common[std::uniform_int_distribution<int>(0, 7)(random)]);
    return QStringLiteral("    int v%1 = compute(%2, %3); // %4")
        .arg(index)
        .arg(std::uniform_int_distribution<int>(0, 999)(random))
        .arg(index % 97)
        .arg(random() & 0xffffffffu, 0, 16);
}

bool write(const char* path, const QStringList& lines)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.join(u'\n').toUtf8());
    file.write("\n");
    return true;
}

// The lines under edit, in blocks of about a thousand: an insertion or a
// removal moves one block's lines, not the whole list's, so that edits at
// random places stay cheap on millions of lines.
class EditedLines {
public:
    explicit EditedLines(const QStringList& lines)
    {
        for (qsizetype at = 0; at < lines.size(); at += blockLines)
            m_blocks.push_back(lines.mid(at, blockLines));
        m_size = lines.size();
    }

    int size() const { return int(m_size); }
    void removeAt(int at)
    {
        auto [block, offset] = find(at);
        block->removeAt(offset);
        --m_size;
    }
    void insert(int at, const QString& line)
    {
        auto [block, offset] = find(at);
        block->insert(offset, line);
        ++m_size;
        if (block->size() >= 2 * blockLines) {
            const QStringList second = block->mid(blockLines);
            block->resize(blockLines);
            m_blocks.insert(m_blocks.begin() + (block - m_blocks.data()) + 1, second);
        }
    }
    QString& operator[](int at)
    {
        auto [block, offset] = find(at);
        return (*block)[offset];
    }
    QStringList lines() const
    {
        QStringList all;
        all.reserve(m_size);
        for (const QStringList& block : m_blocks)
            all += block;
        return all;
    }

private:
    static constexpr qsizetype blockLines = 1024;

    // The block that holds line `at` and the line's place in it; the end of
    // the last block for the index one past the end.
    std::pair<QStringList*, qsizetype> find(qsizetype at)
    {
        for (QStringList& block : m_blocks) {
            if (at < block.size())
                return {&block, at};
            at -= block.size();
        }
        return {&m_blocks.back(), m_blocks.back().size() + at};
    }

    std::vector<QStringList> m_blocks;
    qsizetype m_size = 0;
};

int generate(const char* kind, const char* oldPath, const char* newPath)
{
    std::mt19937_64 random(20240611);
    QStringList oldLines;
    QStringList newLines;
    if (std::strncmp(kind, "similar", 7) == 0 && (kind[7] == 0 || kind[7] == '-')) {
        const int count = kind[7] == '-' ? std::atoi(kind + 8) : 200000;
        for (int i = 0; i < count; ++i)
            oldLines << codeLine(random, i);
        EditedLines edited(oldLines);
        // 2 % of the lines: replaced, or removed, or a new line inserted before them.
        for (int changed = 0; changed < count / 50; ++changed) {
            const int at = std::uniform_int_distribution<int>(0, edited.size() - 1)(random);
            const QString fresh = QStringLiteral("    changed_%1(%2);").arg(changed).arg(random() & 0xffffffffffu, 0, 16);
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                edited.removeAt(at);
                break;
            case 1:
                edited.insert(at, fresh);
                break;
            default:
                edited[at] = fresh;
                break;
            }
        }
        newLines = edited.lines();
    } else if (std::strcmp(kind, "unrelated") == 0) {
        const int count = 20000;
        for (int i = 0; i < count; ++i) {
            oldLines << QStringLiteral("old %1 %2").arg(i).arg(random() & 0xffffffffffffu, 0, 16);
            newLines << QStringLiteral("new %1 %2").arg(i).arg(random() & 0xffffffffffffu, 0, 16);
        }
        // Almost nothing in common: 40 shared lines and the recurring ones.
        for (int shared = 0; shared < 40; ++shared) {
            const int at = std::uniform_int_distribution<int>(0, count - 1)(random);
            newLines[at] = oldLines[at];
        }
        for (int i = 0; i < count; i += 50) {
            oldLines[i] = QStringLiteral("}");
            newLines[(i + 25) % count] = QStringLiteral("}");
        }
    } else if (std::strcmp(kind, "unrelated-large") == 0) {
        // Independent draws from one pool of lines: much in common line by
        // line, nothing in order, so the distance is close to n + m.
        QStringList pool;
        for (int i = 0; i < 870; ++i)
            pool << codeLine(random, i);
        std::uniform_int_distribution<int> pick(0, int(pool.size()) - 1);
        for (int i = 0; i < 58000; ++i)
            oldLines << pool[pick(random)];
        for (int i = 0; i < 83000; ++i)
            newLines << pool[pick(random)];
    } else if (std::strncmp(kind, "few-distinct-", 13) == 0) {
        // 50,000 lines (or LINES) drawn from 50 values, then EDITS random
        // edits drawn from the same values: every line has thousands of equal
        // partners.
        char* rest = nullptr;
        const int edits = int(std::strtol(kind + 13, &rest, 10));
        const int count = *rest == '-' ? std::atoi(rest + 1) : 50000;
        QStringList pool;
        for (int i = 0; i < 50; ++i)
            pool << codeLine(random, i);
        std::uniform_int_distribution<int> pick(0, int(pool.size()) - 1);
        for (int i = 0; i < count; ++i)
            oldLines << pool[pick(random)];
        EditedLines edited(oldLines);
        for (int edit = 0; edit < edits; ++edit) {
            const int at = std::uniform_int_distribution<int>(0, edited.size() - 1)(random);
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                edited.removeAt(at);
                break;
            case 1:
                edited.insert(at, pool[pick(random)]);
                break;
            default:
                edited[at] = pool[pick(random)];
                break;
            }
        }
        newLines = edited.lines();
    } else {
        std::fprintf(stderr, "unknown kind %s (similar[-LINES], unrelated, unrelated-large, few-distinct-EDITS[-LINES])\n", kind);
        return 2;
    }
    return write(oldPath, oldLines) && write(newPath, newLines) ? 0 : 1;
}

QString read(const char* path, bool& ok)
{
    QFile file(QString::fromLocal8Bit(path));
    ok = file.open(QIODevice::ReadOnly);
    if (!ok || file.size() == 0)
        return QString();
    // The file's pages mapped all at once, so the conversion takes the bytes
    // straight from the page cache: no copy of the file and no fault per page.
    const auto size = static_cast<std::size_t>(file.size());
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
    if (bytes == MAP_FAILED)
        return QString::fromUtf8(file.readAll());
    QString text = QString::fromUtf8(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    munmap(bytes, size);
    return text;
}

// Both input files, or false (with the message printed) when one cannot be read.
bool readBoth(const char* oldPath, const char* newPath, QString& oldText, QString& newText)
{
    bool oldOk = false;
    bool newOk = false;
    oldText = read(oldPath, oldOk);
    newText = read(newPath, newOk);
    if (!oldOk || !newOk)
        std::fprintf(stderr, "cannot read the input files\n");
    return oldOk && newOk;
}

int run(const char* oldPath, const char* newPath)
{
    QString oldText;
    QString newText;
    if (!readBoth(oldPath, newPath, oldText, newText))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const TextDiffResult result = TextDiffHelper::compute(3, 0, newText, oldText);
    const qint64 diffMs = timer.elapsed();

    // The unified lines, as the other tools print theirs, encoded straight
    // into a buffer of 1 MB that goes out whenever the next line might not
    // fit (as a tool writing to a pipe does), not into one of the whole
    // output's size.
    constexpr qsizetype bufferBytes = qsizetype(1) << 20;
    QByteArray out(bufferBytes, Qt::Uninitialized);
    char* end = out.data();
    const auto flush = [&] {
        std::fwrite(out.constData(), 1, static_cast<std::size_t>(end - out.constData()), stdout);
        end = out.data();
    };
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QString separator = AiDiffLine::hunkSeparatorText();
    for (const AiDiffLine& line : result.lines()) {
        // The longest encoding of the line, its mark and its line feed.
        const qsizetype most = 4 + line.text.size() * 3;
        if (end - out.constData() + most > out.size()) {
            flush();
            if (most > out.size())
                out.resize(most);
            end = out.data();
        }
        if (line.type == AiDiffLineType::context && line.text == separator) {
            std::memcpy(end, "@@\n", 3);
            end += 3;
            continue;
        }
        *end++ = line.type == AiDiffLineType::add ? '+' : line.type == AiDiffLineType::remove ? '-' : ' ';
        end = encoder.appendToBuffer(end, line.text);
        *end++ = '\n';
    }
    flush();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "diff %lld ms, +%d -%d, %d hunks, %lld display lines, peak %ld MB\n",
                 static_cast<long long>(diffMs), result.additions(), result.deletions(), result.hunkCount(),
                 static_cast<long long>(result.lines().size()), usage.ru_maxrss / 1024);
    // Everything is written: the texts and the result need no freeing, which
    // at the end of a process is time spent for nothing.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// The floor of a run: what every run must hold, the two texts as strings (as
// the diff takes them) and a list of `lines` display lines (as it gives them),
// all sharing one string, and nothing else.
int floorRun(const char* oldPath, const char* newPath, const char* lines)
{
    QString oldText;
    QString newText;
    if (!readBoth(oldPath, newPath, oldText, newText))
        return 1;
    const qsizetype count = std::atoll(lines);
    QList<AiDiffLine> shown;
    shown.reserve(count);
    const QString text = oldText.left(oldText.indexOf(u'\n'));
    for (qsizetype i = 0; i < count; ++i)
        shown.append({AiDiffLineType::context, text, int(i + 1), int(i + 1)});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "floor: %lld display lines, peak %ld MB\n", static_cast<long long>(shown.size()),
                 usage.ru_maxrss / 1024);
    std::fflush(stderr);
    std::_Exit(0);
}

// The edit script alone, from line ids, with each strategy; the automatic
// choice should stay close to the better of the two walks.
int strategies(const char* oldPath, const char* newPath)
{
    QString oldText;
    QString newText;
    if (!readBoth(oldPath, newPath, oldText, newText))
        return 1;
    QHash<QString, int> idOf;
    auto idsOf = [&idOf](const QString& text) {
        std::vector<int> ids;
        for (const QString& line : text.split(u'\n')) {
            if (!idOf.contains(line))
                idOf.insert(line, int(idOf.size()));
            ids.push_back(idOf.value(line));
        }
        return ids;
    };
    const std::vector<int> oldIds = idsOf(oldText);
    const std::vector<int> newIds = idsOf(newText);
    std::printf("%zu -> %zu lines, %lld distinct\n", oldIds.size(), newIds.size(), static_cast<long long>(idOf.size()));
    struct Run {
        const char* name;
        DiffOpStrategy strategy;
        qint64 ms = 0;
    };
    Run runs[] = {{"automatic", DiffOpStrategy::automatic},
                  {"bit-parallel", DiffOpStrategy::bitParallel},
                  {"distance layers", DiffOpStrategy::distanceLayers}};
    for (Run& run : runs) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<DiffOp> ops = diffOps(oldIds, newIds, run.strategy);
        run.ms = timer.elapsed();
        std::printf("  %-16s %7lld ms  (%zu steps, peak working memory %.1f MB)\n", run.name,
                    static_cast<long long>(run.ms), ops.size(), double(diffOpsPeakWorkingBytes()) / (1024.0 * 1024.0));
        std::fflush(stdout);
    }
    const qint64 better = std::min(runs[1].ms, runs[2].ms);
    std::printf("  automatic / better walk: %.2f\n", double(runs[0].ms) / double(std::max<qint64>(better, 1)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // No tuning of the allocator or the pages: the engine runs as in the
    // program.
    if (argc == 5 && std::strcmp(argv[1], "generate") == 0)
        return generate(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "run") == 0)
        return run(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "floor") == 0)
        return floorRun(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "strategies") == 0)
        return strategies(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s generate similar|unrelated|unrelated-large OLD NEW | run OLD NEW | floor OLD NEW LINES | "
                 "strategies OLD NEW\n",
                 argv[0]);
    return 2;
}
