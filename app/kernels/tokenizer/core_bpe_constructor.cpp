/*
 * Supplies ready-made definitions of two encodings, each joining a split pattern and special
 * tokens with a rank table read from a Qt resource. Each factory goes through its own static
 * BuiltInRanks, which runs loadBuiltInRanks() on first use and then hands out the same shared
 * table.
 */
#include "kernels/tokenizer/core_bpe_constructor.h"

#include "kernels/tokenizer/mergeable_ranks.h"
#include "kernels/tokenizer/split_pattern.h"
#include "kernels/tokenizer/tiktoken_error.h"

#include <QResource>

#include <mutex>

namespace {

// The rank tables ship as Qt resources, stored uncompressed (the build unpacks
// data/ranks.tar.xz, see CMakeLists.txt), so they are read where they lie.
std::shared_ptr<const MergeableRanks> loadBuiltInRanks(const QString& name)
{
    const QResource resource(QStringLiteral(":/orvane/bpe/%1.ranks").arg(name));
    std::optional<MergeableRanks> ranks;
    // data() returns the bytes as stored, so a compressed resource could not be read as a table.
    // fromRawData() does not copy them, and the table keeps pointing into them, so they must
    // outlive it.
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        ranks = MergeableRanks::fromBlob(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()));
    }
    if (!ranks) {
        throw TiktokenError(QStringLiteral("The built-in ranks of %1 are missing or damaged.").arg(name));
    }
    return std::make_shared<const MergeableRanks>(std::move(*ranks));
}

struct BuiltInRanks {
    std::once_flag once;
    std::shared_ptr<const MergeableRanks> ranks;

    const std::shared_ptr<const MergeableRanks>& get(const QString& name)
    {
        // Concurrent first callers wait here for a single load. If it throws, the flag stays unset
        // and the next call tries again.
        std::call_once(once, [&] { ranks = loadBuiltInRanks(name); });
        return ranks;
    }
};

} // namespace

CoreBPEConstructor::CoreBPEConstructor(QString name, QString pattern, std::shared_ptr<const MergeableRanks> ranks,
                                       QList<SpecialToken> specialTokens)
    : m_name(std::move(name))
    , m_pattern(std::move(pattern))
    , m_mergeableRanks(std::move(ranks))
    , m_specialTokens(std::move(specialTokens))
{
}

CoreBPEConstructor CoreBPEConstructor::cl100kBase()
{
    // Local to this function, so asking for this encoding does not load the other one's table.
    static BuiltInRanks ranks;
    const QString name = QStringLiteral("cl100k_base");
    return CoreBPEConstructor(name, SplitPattern::cl100kPattern(), ranks.get(name),
                              {
                                  {QStringLiteral("<|endoftext|>"), 100257},
                                  {QStringLiteral("<|fim_prefix|>"), 100258},
                                  {QStringLiteral("<|fim_middle|>"), 100259},
                                  {QStringLiteral("<|fim_suffix|>"), 100260},
                                  {QStringLiteral("<|endofprompt|>"), 100276},
                              });
}

CoreBPEConstructor CoreBPEConstructor::o200kBase()
{
    static BuiltInRanks ranks;
    const QString name = QStringLiteral("o200k_base");
    return CoreBPEConstructor(name, SplitPattern::o200kPattern(), ranks.get(name),
                              {
                                  {QStringLiteral("<|endoftext|>"), 199999},
                                  {QStringLiteral("<|endofprompt|>"), 200018},
                              });
}
