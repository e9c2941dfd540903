#pragma once
// Entry point of the tokenizer: one encoder per encoding, created on first use
// and kept for the life of the process.

#include <QJsonObject>
#include <QString>

#include <optional>

class TiktokenEncoder;

enum class TiktokenEncodingType {
    cl100k_base,
    o200k_base,
};

QString tiktokenEncodingTypeName(TiktokenEncodingType type);
// {"name": "cl100k_base"}
QJsonObject tiktokenEncodingTypeToJson(TiktokenEncodingType type);
// Nothing for a missing or unknown name.
std::optional<TiktokenEncodingType> tiktokenEncodingTypeFromJson(const QJsonObject& json);

class Tiktoken {
public:
    // The encoder of `type`; the first request builds it (loading the rank
    // table), later ones return the same object. Safe from any thread. Throws
    // TiktokenError only if the built-in data is damaged.
    static const TiktokenEncoder& getEncoder(TiktokenEncodingType type);
};
