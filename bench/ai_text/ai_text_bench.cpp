// Repeated-copy collapse benchmark: the reply text doubled (the case the
// collapse exists for) and a text without a repeat (the common case), at
// growing sizes. Prints ours, the split-by-split definition and their ratio;
// the definition is skipped above 20,000 characters, where it takes minutes.
//   orvane_ai_text_bench

#include "support/ai/collapse_copy_definition.h"
#include "services/ai/context/ai_chat_display_helper.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString prose(qsizetype length)
{
    QString text;
    int word = 0;
    while (text.size() < length)
        text += QStringLiteral("word%1 ").arg(word++ % 977);
    return text.left(length);
}

double millis(const std::function<QString()>& run, QString* result)
{
    QElapsedTimer timer;
    timer.start();
    *result = run();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main()
{
    std::printf("%-10s %-9s %12s %14s %10s\n", "chars", "kind", "ours (ms)", "definition (ms)", "ratio");
    for (const qsizetype size : {2000, 20000, 200000}) {
        const QString half = prose(size / 2);
        const struct {
            const char* kind;
            QString text;
        } cases[] = {{"doubled", half + u' ' + half}, {"unique", prose(size)}};
        for (const auto& c : cases) {
            QString ours;
            const double oursMs = millis([&] { return AiChatDisplayHelper::collapseRepeatedExactCopy(c.text); }, &ours);
            if (size > 20000) {
                std::printf("%-10lld %-9s %12.3f %14s %10s\n", static_cast<long long>(c.text.size()), c.kind, oursMs,
                            "skipped", "-");
                continue;
            }
            QString theirs;
            const double theirsMs = millis([&] { return CollapseCopyDefinition::collapse(c.text); }, &theirs);
            if (ours != theirs) {
                std::fprintf(stderr, "results differ for %s of %lld characters\n", c.kind,
                             static_cast<long long>(c.text.size()));
                return 1;
            }
            std::printf("%-10lld %-9s %12.3f %14.3f %10.1f\n", static_cast<long long>(c.text.size()), c.kind, oursMs,
                        theirsMs, theirsMs / std::max(oursMs, 1e-6));
        }
    }
    return 0;
}
