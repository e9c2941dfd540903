// Measures the tokenizer for bench.mjs, which compares it with the npm peers.
//
//   tokenizer_bench load ENCODING           first load of one encoding (run in a fresh process)
//   tokenizer_bench corpus CORPUS.json [N]  encode every document, best of N runs, per encoding
//   tokenizer_bench long                    one single piece of 10 KB .. 1 MB
//   tokenizer_bench ids ENCODING TEXTS.json token ids of each text (null where refused)
//   tokenizer_bench estimate PIECES.json    the assistant's estimate of a whole context, first
//                                           (cold cache) and again (warm), in one process
//
// Every mode prints one JSON object on stdout.

#include "kernels/tokenizer/mergeable_ranks.h"
#include "kernels/tokenizer/tiktoken.h"
#include "kernels/tokenizer/tiktoken_encoder.h"
#include "kernels/tokenizer/tiktoken_error.h"
#include "services/ai/core/ai_token_estimator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::optional<TiktokenEncodingType> encodingNamed(const QString& name)
{
    return tiktokenEncodingTypeFromJson(QJsonObject{{QStringLiteral("name"), name}});
}

void print(const QJsonObject& json)
{
    std::printf("%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
}

QStringList readTexts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    QStringList texts;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        texts << value.toString();
    }
    return texts;
}

int load(const QString& name)
{
    const auto type = encodingNamed(name);
    if (!type) {
        return 2;
    }
    const auto start = Clock::now();
    const TiktokenEncoder& encoder = Tiktoken::getEncoder(*type);
    const double seconds = secondsSince(start);
    print({{"encoding", name}, {"loadMs", seconds * 1000}, {"ranks", encoder.mergeableRanks().size()}});
    return 0;
}

int corpus(const QString& path, int runs)
{
    const QStringList documents = readTexts(path);
    qint64 bytes = 0;
    for (const QString& document : documents) {
        bytes += document.toUtf8().size();
    }
    QJsonObject result{{"documents", documents.size()}, {"bytes", bytes}};
    for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
        const auto loadStart = Clock::now();
        const TiktokenEncoder& encoder = Tiktoken::getEncoder(type);
        const double loadSeconds = secondsSince(loadStart);
        double best = 1e9;
        qint64 tokens = 0;
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            qint64 count = 0;
            for (const QString& document : documents) {
                count += static_cast<qint64>(encoder.encode(document).size());
            }
            best = std::min(best, secondsSince(start));
            tokens = count;
        }
        result.insert(tiktokenEncodingTypeName(type),
                      QJsonObject{{"tokens", tokens}, {"seconds", best}, {"loadMs", loadSeconds * 1000}});
    }
    print(result);
    return 0;
}

// One piece each: a run of one letter, of random letters, of punctuation and
// of spaces at the end of the text.
int longPieces()
{
    QJsonArray rows;
    std::mt19937 random(7);
    for (int size : {10000, 100000, 1000000}) {
        QString randomLetters(size, u'a');
        for (QChar& c : randomLetters) {
            c = QChar(char16_t(u'a' + random() % 26));
        }
        const struct {
            const char* kind;
            QString text;
        } pieces[] = {
            {"same letter", QString(size, u'a')},
            {"random letters", randomLetters},
            {"punctuation", QString(size, u'!')},
            {"spaces", QString(size, u' ')},
        };
        for (const auto& piece : pieces) {
            QJsonObject row{{"bytes", size}, {"kind", piece.kind}};
            for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
                const TiktokenEncoder& encoder = Tiktoken::getEncoder(type);
                const auto start = Clock::now();
                const auto tokens = encoder.encode(piece.text);
                const double seconds = secondsSince(start);
                row.insert(tiktokenEncodingTypeName(type),
                           QJsonObject{{"ms", seconds * 1000}, {"tokens", static_cast<qint64>(tokens.size())}});
            }
            rows.append(row);
        }
    }
    print({{"long", rows}});
    return 0;
}

int ids(const QString& name, const QString& path)
{
    const auto type = encodingNamed(name);
    if (!type) {
        return 2;
    }
    const TiktokenEncoder& encoder = Tiktoken::getEncoder(*type);
    QJsonArray all;
    for (const QString& text : readTexts(path)) {
        try {
            QJsonArray row;
            for (std::uint32_t id : encoder.encode(text)) {
                row.append(static_cast<qint64>(id));
            }
            all.append(row);
        } catch (const TiktokenError&) {
            all.append(QJsonValue::Null);
        }
    }
    print({{"ids", all}});
    return 0;
}

// The pieces of one context (history messages, files, the task message) as
// the context panel estimates them. The encoder is loaded before timing, as
// it is long before the first estimate in the application.
int estimateContext(const QString& path)
{
    const QStringList pieces = readTexts(path);
    qint64 bytes = 0;
    for (const QString& piece : pieces) {
        bytes += piece.toUtf8().size();
    }
    Tiktoken::getEncoder(TiktokenEncodingType::cl100k_base);
    AiTokenEstimator estimator;
    const auto pass = [&] {
        const auto start = Clock::now();
        qint64 tokens = 0;
        for (const QString& piece : pieces) {
            tokens += estimator.estimate(piece);
        }
        return std::pair<qint64, double>(tokens, secondsSince(start) * 1000);
    };
    const auto [tokens, coldMs] = pass();
    const auto [warmTokens, warmMs] = pass();
    print({{"pieces", pieces.size()}, {"bytes", bytes}, {"tokens", tokens}, {"warmTokens", warmTokens},
           {"coldMs", coldMs}, {"warmMs", warmMs}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i) {
            list << QString::fromLocal8Bit(argv[i]);
        }
        return list;
    }();
    const QString mode = args.value(0);
    if (mode == QLatin1String("load") && args.size() == 2) {
        return load(args[1]);
    }
    if (mode == QLatin1String("corpus") && args.size() >= 2) {
        return corpus(args[1], args.size() > 2 ? args[2].toInt() : 5);
    }
    if (mode == QLatin1String("long")) {
        return longPieces();
    }
    if (mode == QLatin1String("ids") && args.size() == 3) {
        return ids(args[1], args[2]);
    }
    if (mode == QLatin1String("estimate") && args.size() == 2) {
        return estimateContext(args[1]);
    }
    std::fprintf(stderr, "usage: tokenizer_bench load ENCODING | corpus CORPUS.json [RUNS] | long | ids ENCODING TEXTS.json | "
                         "estimate PIECES.json\n");
    return 2;
}
