/*
 * Names the supported encodings, converts them to and from JSON, and hands out one shared encoder
 * for each. The JSON reader tries the names the writer produces, so the two directions cannot
 * drift apart.
 */
#include "kernels/tokenizer/tiktoken.h"

#include "kernels/tokenizer/core_bpe_constructor.h"
#include "kernels/tokenizer/tiktoken_encoder.h"

#include <array>
#include <memory>
#include <mutex>

QString tiktokenEncodingTypeName(TiktokenEncodingType type)
{
    switch (type) {
    case TiktokenEncodingType::cl100k_base:
        return QStringLiteral("cl100k_base");
    case TiktokenEncodingType::o200k_base:
        return QStringLiteral("o200k_base");
    }
    // A new encoding needs a case above, an entry in the list of tiktokenEncodingTypeFromJson()
    // and a slot in the cache of getEncoder().
    Q_UNREACHABLE();
    return {};
}

QJsonObject tiktokenEncodingTypeToJson(TiktokenEncodingType type)
{
    return QJsonObject{{QStringLiteral("name"), tiktokenEncodingTypeName(type)}};
}

std::optional<TiktokenEncodingType> tiktokenEncodingTypeFromJson(const QJsonObject& json)
{
    const QString name = json.value(QStringLiteral("name")).toString();
    for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
        if (name == tiktokenEncodingTypeName(type)) {
            return type;
        }
    }
    return std::nullopt;
}

const TiktokenEncoder& Tiktoken::getEncoder(TiktokenEncodingType type)
{
    struct Slot {
        std::once_flag once;
        std::unique_ptr<const TiktokenEncoder> encoder;
    };
    // Entries are never removed.
    static std::array<Slot, 2> cache;
    // The enumerator's value is the index: cl100k_base is 0 and o200k_base is 1, which fills the
    // two slots.
    Slot& slot = cache[static_cast<std::size_t>(type)];
    // Threads that ask at the same time wait here for one build. If the build throws, the flag
    // stays unset and the next request tries again.
    std::call_once(slot.once, [&] {
        slot.encoder = std::make_unique<const TiktokenEncoder>(type == TiktokenEncodingType::cl100k_base
                                                                   ? CoreBPEConstructor::cl100kBase()
                                                                   : CoreBPEConstructor::o200kBase());
    });
    return *slot.encoder;
}
