// Message display parse benchmark. A reply of about 1 MB holding every block
// kind (thinking, checklist, explore, command, file card, question, report,
// design brief, diagram, prose) is
//   1. parsed whole, as for a finished message, beside one cmark-gfm parse
//      (with the table extension) over the same text: the same work on both
//      sides, the text read into a structure that is then freed, and no
//      rendering (the display parse renders no HTML); cmark-gfm's parse with
//      its HTML render is printed beside it for reference;
//   2. re-parsed while streaming in 200-character chunks the way the turn
//      refreshes its display: the work-log-only parse per chunk, merged with
//      the previous display so unchanged rows stay the same objects, the
//      fingerprint deciding whether the view is rebuilt, the display cache
//      seeded at the end; the cost per chunk is printed at growing lengths to
//      show it is proportional to the text length (a whole streamed run is
//      timed over the first 64 KB, as each chunk re-reads the text so far),
//      without and with the block cache that keeps what earlier parses read
//      from unchanged blocks.
// What each side's one-thread figure times: ours, AiChatDisplayHelper::parse
// of the text cold (no block cache, a file-card cache of its own, empty) and
// the freeing of the display and of that cache (which holds the file cards
// the display shares); the peer's, a cmark-gfm parser made with the table
// extension, fed the same text as UTF-8 (converted once, outside the timing),
// cmark_parser_finish, a walk over the top-level nodes, cmark_node_free of
// the document and cmark_parser_free. Neither side renders. The two take
// turns round by round with a floor pass (finding the blocks and copying
// their bodies), and the medians are compared. Ours runs on one thread there:
// the shared thread pool is held busy, so the parse's caller runs every stage
// itself. A long reply's parse otherwise reads independent stages on worker
// threads: that wall time is printed after, with the processor time of all
// threads beside it; a re-parse of the same text with a filled block cache
// after those.
// The full parse is also timed stage by stage on one thread (each stage over a
// fresh set of found blocks, so a stage's time includes its walks over them);
// their sum is the parse's work on one thread.
//   orvane_ai_display_bench [megabytes]
// With PROFILE_ONLY=N in the environment it only parses the reply N times on
// one thread, each cold, and prints nothing: a run for a profiler.

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_chat_timeline_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/turn/ai_response_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/turn/ai_stream_activity_seal_helper.h"
#include "services/ai/display/ai_stream_display_fast_path.h"
#include "services/ai/display/mermaid_diagram_helper.h"

#include "common/bench_figures.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

QString section(int i)
{
    QString s;
    s += QStringLiteral("Now working on part %1 of the screen. The layout keeps the header fixed while the list "
                        "scrolls, and the colours follow the theme.\n\n").arg(i);
    s += QStringLiteral("```orvane-thinking\nPart %1 needs the card widget first.\nThen wire the list.\n"
                        "duration_ms: 1200```\n\n").arg(i);
    s += QStringLiteral("```orvane-status\ndone: Read lib/part_%1.dart\nactive: Update lib/part_%1.dart\n"
                        "pending: Verify with dart analyze\n```\n\n").arg(i);
    s += QStringLiteral("```orvane-activity\n<!-- orvane-cursor-explore -->\nexplore: lib/part_%1.dart:1-80\n"
                        "grep: CardWidget in lib\nweb_search: flutter sliver list\n```\n\n").arg(i);
    s += QStringLiteral("```orvane-command\n<!-- orvane-cursor-shell -->\nid: cursor:c%1\ntitle: Analyze\n"
                        "status: success\nrun: dart analyze\nAnalyzing...\nNo issues found!\n```\n\n").arg(i);
    s += QStringLiteral("```orvane-file path=\"lib/part_%1.dart\"\n<!-- orvane-cursor-file-diff -->\n"
                        "{\"additions\":2,\"deletions\":1,\"isNewFile\":false,\"isStreaming\":false,"
                        "\"remainingLineCount\":0,\"hunkCount\":1,\"previewLines\":[{\"t\":\"remove\",\"text\":"
                        "\"  color: light,\",\"o\":12},{\"t\":\"add\",\"text\":\"  color: dark,\",\"n\":12},"
                        "{\"t\":\"add\",\"text\":\"  elevation: 0,\",\"n\":13}]}\n```\n\n").arg(i);
    s += QStringLiteral("| Column | Value |\n| --- | --- |\n| part | %1 |\n\n- one point\n- another *point*\n\n").arg(i);
    return s;
}

QString tail()
{
    return QStringLiteral(
        "```orvane-question\n{\"id\":\"q1\",\"prompt\":\"Keep the old colour?\",\"options\":[\"Yes\",\"No\"]}\n```\n\n"
        "```orvane-report\ntitle: Review\nverdict: good\nscore: 8/10\nscores:\n- layout: 8 — clean\n"
        "recommendations:\n- add tests\n```\n\n"
        "## Design brief\ngoal: a calm list\nlayout: header and list\n\n"
        "```mermaid\ngraph TD\n  A[Header] --> B[List]\n```\n\n"
        "### User-facing summary\nThe screen now uses the dark header and a scrolling list.\n");
}

QString message(qsizetype length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += section(i);
    return text + tail();
}

double millis(const std::function<void()>& run, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        run();
    return timer.nsecsElapsed() / 1e6 / rounds;
}

// The fastest of `rounds` runs by the wall clock: on a shared machine the
// slower runs measure the other work more than this one.
double bestMillis(const std::function<void()>& run, int rounds)
{
    double best = 0;
    for (int i = 0; i < rounds; ++i) {
        const double ms = millis(run, 1);
        best = i == 0 ? ms : std::min(best, ms);
    }
    return best;
}

double clockMillis(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Processor time: unlike the wall clock, not stretched when other work on the
// machine takes the core. `clock` is this thread's or the whole process's
// (which counts the parse's worker threads too).
double cpuMillis(const std::function<void()>& run, int rounds, clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    const double start = clockMillis(clock);
    for (int i = 0; i < rounds; ++i)
        run();
    return (clockMillis(clock) - start) / rounds;
}

void printStages(const QString& text, const AiChatDisplayHelper::ParseOptions& options)
{
    using H = AiChatDisplayHelper;
    const auto positioned = AiActivityHelper::parsePositioned(AiMessageBlocks(text), options.existingFiles,
                                                              options.fileBaselines, nullptr, false);
    QList<AiActivityItem> all;
    QList<AiActivityItem> activities;
    for (const AiActivityPositionedMatch& match : positioned) {
        all.append(match.item);
        if (match.item.kind() != AiActivityKind::status)
            activities.append(match.item);
    }
    const QString summary = H::buildSummaryText(activities, true, true, false, AiMessageBlocks(text));
    // The thinking stage's prose, which the parse hands on to the timeline.
    QStringList thinkingProse;
    for (const auto& block : AiAgentWorkBlockHelper::closedThinkingBlocks(AiMessageBlocks(text)))
        thinkingProse.append(H::sanitizeThinkingProse(block.body));
    const struct {
        const char* name;
        std::function<void()> run;
    } stages[] = {
        {"finding the fences", [&] { AiMessageBlocks blocks(text); }},
        {"thinking",
         [&] {
             for (const auto& block : AiAgentWorkBlockHelper::closedThinkingBlocks(AiMessageBlocks(text)))
                 H::sanitizeThinkingProse(block.body);
         }},
        {"questions", [&] { H::extractQuestions(AiMessageBlocks(text)); }},
        {"brief, report, design",
         [&] {
             const AiMessageBlocks blocks(text);
             H::parseDesignBrief(blocks, false);
             H::parseReport(blocks, false);
             AiResponseHelper::parse(blocks);
         }},
        {"work log", [&] {
             AiFileDiffCache cache;
             AiActivityHelper::parsePositioned(AiMessageBlocks(text), options.existingFiles, options.fileBaselines,
                                               &cache, false);
         }},
        {"status steps", [&] { H::resolveStatusSteps(all, false, std::nullopt, AiMessageBlocks(text)); }},
        {"summary", [&] { H::buildSummaryText(activities, true, true, false, AiMessageBlocks(text)); }},
        {"diagrams",
         [&] {
             H::resolveMermaidDiagrams(MermaidDiagramHelper::extractDiagrams(text, AiMessageBlocks(text).fences()),
                                       summary);
         }},
        {"timeline",
         [&] {
             AiChatTimelineHelper::buildFromPositioned(activities, positioned, false, AiMessageBlocks(text),
                                                       thinkingProse);
         }},
    };
    std::printf("  by stage (processor time, one thread):\n");
    double sum = 0;
    for (const auto& stage : stages) {
        const double ms = cpuMillis(stage.run, 3);
        sum += ms;
        std::printf("    %-24s %8.2f ms\n", stage.name, ms);
    }
    std::printf("    %-24s %8.2f ms\n", "all stages", sum);
    std::printf("\n");
}

// `options` reading and filling the given caches.
AiChatDisplayHelper::ParseOptions withCaches(AiChatDisplayHelper::ParseOptions options, AiFileDiffCache& files,
                                             AiBlockParseCache& blocks)
{
    options.fileDiffCache = &files;
    options.blockCache = &blocks;
    return options;
}

// While it lives the shared thread pool has one thread and it is held: a task
// group's caller then claims and runs every task itself, on one thread.
class OneThread {
public:
    OneThread() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] {
            m_held.release();
            m_release.acquire();
        });
        m_held.acquire();
    }
    ~OneThread()
    {
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    int m_threads;
    QSemaphore m_held;
    QSemaphore m_release;
};

// The floor of a parse: the one pass over the text that finds its blocks, and
// a string of its own for every closed block's body, freed again. Any display
// of those blocks reads every character once and holds their text.
qsizetype floorPass(const QString& text)
{
    const AiMessageBlocks blocks(text);
    QStringList bodies;
    for (int kind = 0; kind < AiMessageBlocks::kindCount; ++kind) {
        for (const AiMessageBlocks::Span& span : blocks.closed(AiMessageBlocks::Kind(kind)))
            bodies.append(text.mid(span.bodyStart, span.bodyEnd - span.bodyStart));
    }
    return bodies.size();
}

// cmark-gfm's parse of the text into its tree, freed again: the peer's side of
// the display parse.
size_t cmarkParse(const QByteArray& utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser, table);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    size_t nodes = 0;
    for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node))
        ++nodes;
    cmark_node_free(document);
    cmark_parser_free(parser);
    return nodes;
}

// The same parse with its HTML render (reference only: the display parse
// renders nothing).
size_t cmarkPass(const QByteArray& utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser, table);
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const size_t length = std::strlen(html);
    std::free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return length;
}

// One parse of a finished message, cold, as the one-thread rounds time it:
// a file-card cache of its own, empty, and the display and the cache freed
// again before it returns.
qsizetype coldParse(const QString& text, AiChatDisplayHelper::ParseOptions options)
{
    AiFileDiffCache cache;
    options.fileDiffCache = &cache;
    const ParsedAiChatDisplay parsed = AiChatDisplayHelper::parse(text, options);
    return parsed.timeline.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const QString text = message(qsizetype(megabytes * 1024 * 1024));
    const QByteArray utf8 = text.toUtf8();

    // 1. A whole finished message.
    ParsedAiChatDisplay display;
    AiChatDisplayHelper::ParseOptions full;
    AiFileDiffCache fileCache;
    full.fileDiffCache = &fileCache;
    if (std::getenv("PROFILE_ONLY")) {
        const OneThread held;
        for (int i = 0; i < std::atoi(std::getenv("PROFILE_ONLY")); ++i)
            coldParse(text, full);
        return 0;
    }
    // Ours and the peer take turns, round by round, so that both meet the
    // same load; the medians are compared.
    // Each round of ours parses cold: a file-card cache of its own, empty.
    std::vector<double> oursRounds;
    std::vector<double> peerRounds;
    std::vector<double> htmlRounds;
    std::vector<double> floorRounds;
    size_t htmlLength = 0;
    size_t peerBlocks = 0;
    qsizetype floorBodies = 0;
    for (int round = 0; round < 7; ++round) {
        {
            const OneThread held;
            // Built and freed within the timing, as cmark-gfm's tree is: the
            // display and the file-card cache the parse fills, which holds
            // the file cards the display shares.
            oursRounds.push_back(millis([&] { coldParse(text, full); }, 1));
        }
        peerRounds.push_back(millis([&] { peerBlocks = cmarkParse(utf8); }, 1));
        htmlRounds.push_back(millis([&] { htmlLength = cmarkPass(utf8); }, 1));
        floorRounds.push_back(millis([&] { floorBodies = floorPass(text); }, 1));
    }
    const double oneThreadMs = median(oursRounds);
    const double peerMs = median(peerRounds);
    const double htmlMs = median(htmlRounds);
    const double floorMs = median(floorRounds);
    display = AiChatDisplayHelper::parse(text, full);
    std::printf("full parse of %lld characters (%d activities, %d steps, %d timeline items)\n",
                static_cast<long long>(text.size()), int(display.activities.size()), int(display.statusSteps.size()),
                int(display.timeline.size()));
    std::printf("  one thread against one thread (wall, median of 7 alternating rounds):\n");
    std::printf("    ours (display parse, freed):   %10.2f ms\n", oneThreadMs);
    std::printf("    peer (cmark-gfm parse, freed): %10.2f ms (%zu top-level blocks)\n", peerMs, peerBlocks);
    std::printf("    ratio ours / peer:             %10.2f\n", oneThreadMs / peerMs);
    std::printf("    for reference, cmark-gfm's parse and HTML render: %.2f ms (%zu bytes of HTML; ours %.2f of it)\n",
                htmlMs, htmlLength, oneThreadMs / htmlMs);
    std::printf("    floor (find the blocks, copy their %lld bodies): %.2f ms (%.2f of the peer)\n",
                static_cast<long long>(floorBodies), floorMs, floorMs / peerMs);
    const double oursMs = bestMillis([&] { display = AiChatDisplayHelper::parse(text, full); }, 7);
    std::printf("  ours on the thread pool:    %10.2f ms (wall, best of 7; %.2f of the one-thread peer)\n", oursMs,
                oursMs / peerMs);
    AiFileDiffCache cpuCache;
    full.fileDiffCache = &cpuCache;
    const double oursCpu =
        cpuMillis([&] { display = AiChatDisplayHelper::parse(text, full); }, 3, CLOCK_PROCESS_CPUTIME_ID);
    const double peerCpu = cpuMillis([&] { peerBlocks = cmarkParse(utf8); }, 3, CLOCK_PROCESS_CPUTIME_ID);
    std::printf("  processor time, all threads: ours %.2f ms, peer %.2f ms, ratio %.2f\n", oursCpu, peerCpu,
                oursCpu / peerCpu);
    AiBlockParseCache blockCache;
    AiFileDiffCache warmFileCache;
    const AiChatDisplayHelper::ParseOptions warm = withCaches(full, warmFileCache, blockCache);
    AiChatDisplayHelper::parse(text, warm);
    const double warmMs = bestMillis([&] { display = AiChatDisplayHelper::parse(text, warm); }, 5);
    std::printf("  re-parse with the block cache filled: %.2f ms (%.2f of the peer)\n", warmMs, warmMs / peerMs);
    printStages(text, full);

    // 2. Streaming: the work-log parse per 200-character chunk at growing
    // lengths (cost per chunk and per KB), then a whole streamed run of the
    // first 64 KB with the fingerprint gating view rebuilds.
    constexpr int chunkChars = 200;
    AiChatDisplayHelper::ParseOptions live;
    live.isStreaming = true;
    live.processLogOnly = true;
    live.includeDeliveryFallback = false;
    std::printf("streaming parse per %d-character chunk (work log only)\n", chunkChars);
    std::printf("  %10s %12s %12s %16s %14s\n", "length", "ours (ms)", "ms per KB", "block cache (ms)",
                "cmark parse (ms)");
    for (const qsizetype length : {qsizetype(64 * 1024), qsizetype(256 * 1024), text.size()}) {
        const QString prefix = text.left(length);
        AiFileDiffCache cache;
        live.fileDiffCache = &cache;
        const double ms = millis([&] { AiChatDisplayHelper::parse(prefix, live); }, 5);
        // With the block cache: the parse of the text one chunk shorter
        // fills it, then the parse of the whole prefix is timed.
        const QString shorter = text.left(length - chunkChars);
        double cachedMs = 0;
        for (int round = 0; round < 5; ++round) {
            AiBlockParseCache chunkCache;
            AiFileDiffCache chunkFiles;
            const AiChatDisplayHelper::ParseOptions withCache = withCaches(live, chunkFiles, chunkCache);
            AiChatDisplayHelper::parse(shorter, withCache);
            cachedMs += millis([&] { AiChatDisplayHelper::parse(prefix, withCache); }, 1) / 5;
        }
        const QByteArray prefixUtf8 = prefix.toUtf8();
        const double peer = millis([&] { cmarkParse(prefixUtf8); }, 5);
        std::printf("  %10lld %12.3f %12.4f %16.3f %14.3f\n", static_cast<long long>(length), ms,
                    ms / (length / 1024.0), cachedMs, peer);
    }

    const QString streamed = text.left(64 * 1024);
    std::printf("\n");
    for (const bool withBlockCache : {false, true}) {
        AiFileDiffCache cache;
        AiBlockParseCache streamBlocks;
        live.fileDiffCache = &cache;
        live.blockCache = withBlockCache ? &streamBlocks : nullptr;
        std::optional<QString> lastFingerprint;
        int parses = 0;
        int publishes = 0;
        std::optional<ParsedAiChatDisplay> previous;
        ParsedAiChatDisplay last;
        QElapsedTimer timer;
        timer.start();
        for (qsizetype end = chunkChars; end < streamed.size() + chunkChars; end += chunkChars) {
            last = AiStreamActivitySealHelper::mergeDisplay(AiChatDisplayHelper::parse(streamed.left(end), live),
                                                            previous);
            previous = last;
            ++parses;
            using FastPath = AiStreamDisplayFastPath;
            const QString fingerprint = FastPath::statusChromeFingerprint(last, last.statusSteps, std::nullopt) +
                                        FastPath::activityLogFingerprint(last, {}) +
                                        FastPath::summaryFingerprint(last) +
                                        FastPath::structuralArtifactsFingerprint(last);
            if (lastFingerprint != fingerprint) {
                lastFingerprint = fingerprint;
                ++publishes;
            }
        }
        AiMessageDisplayCache displays;
        displays.seed(last, QStringLiteral("bench"), streamed);
        const double streamedMs = timer.nsecsElapsed() / 1e6;
        std::printf("streamed %lld characters in %d chunks%s: %.1f ms in all, %.3f ms per chunk on average, "
                    "%d view rebuilds\n",
                    static_cast<long long>(streamed.size()), parses, withBlockCache ? " (block cache)" : "",
                    streamedMs, streamedMs / parses, publishes);
    }
    return 0;
}
