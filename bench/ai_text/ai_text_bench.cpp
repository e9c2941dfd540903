// Repeated-copy collapse benchmark: the reply text doubled (the case the
// collapse exists for) and a text without a repeat (the common case), at
// growing sizes. The peer is the check a user would write with Qt's own
// strings: the text simplified and lower-cased, its halves compared (the
// least work that finds the copy). Ours and the peer take turns, medians of
// the rounds. The split-by-split definition the collapse replaces checks our
// result where it is fast enough (up to 20,000 characters).
//   orvane_ai_text_bench

#include "support/ai/collapse_copy_definition.h"
#include "services/ai/context/ai_chat_display_helper.h"

#include "common/bench_figures.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int rounds = 5;

QString prose(qsizetype length)
{
    QString text;
    int word = 0;
    while (text.size() < length)
        text += QStringLiteral("Word%1 ").arg(word++ % 977);
    return text.left(length);
}

double millis(const std::function<QString()>& run, QString* result)
{
    QElapsedTimer timer;
    timer.start();
    *result = run();
    return timer.nsecsElapsed() / 1e6;
}

// One copy when the text is two equal halves (white space and case aside).
QString qtPeer(const QString& text)
{
    const QString s = text.simplified().toLower();
    const qsizetype half = s.size() / 2;
    const qsizetype second = half + (s.size() % 2);
    if (half > 0 && (s.size() % 2 == 0 || s[half] == u' ') && QStringView(s).first(half) == QStringView(s).sliced(second))
        return s.first(half);
    return text.trimmed();
}

} // namespace

int main()
{
    std::printf("%-10s %-9s %12s %14s %8s  %s\n", "chars", "kind", "ours (ms)", "Qt peer (ms)", "ratio",
                "same as the definition");
    for (const qsizetype size : {2000, 20000, 200000, 2000000}) {
        const QString half = prose(size / 2);
        const struct {
            const char* kind;
            QString text;
        } cases[] = {{"doubled", half + u' ' + half}, {"unique", prose(size)}};
        for (const auto& c : cases) {
            std::vector<double> oursMs, peerMs;
            QString ours, peer;
            for (int round = 0; round < rounds; ++round) {
                oursMs.push_back(millis([&] { return AiChatDisplayHelper::collapseRepeatedExactCopy(c.text); }, &ours));
                peerMs.push_back(millis([&] { return qtPeer(c.text); }, &peer));
            }
            if ((ours.size() < c.text.trimmed().size()) != (peer.size() < c.text.trimmed().size())) {
                std::fprintf(stderr, "ours and the peer disagree on %s of %lld characters\n", c.kind,
                             static_cast<long long>(c.text.size()));
                return 1;
            }
            const char* checked = "skipped (too slow)";
            if (size <= 20000) {
                if (ours != CollapseCopyDefinition::collapse(c.text)) {
                    std::fprintf(stderr, "results differ for %s of %lld characters\n", c.kind,
                                 static_cast<long long>(c.text.size()));
                    return 1;
                }
                checked = "yes";
            }
            const double a = median(oursMs);
            const double b = median(peerMs);
            std::printf("%-10lld %-9s %12.3f %14.3f %8.2f  %s\n", static_cast<long long>(c.text.size()), c.kind, a, b,
                        a / std::max(b, 1e-6), checked);
        }
    }
    return 0;
}
