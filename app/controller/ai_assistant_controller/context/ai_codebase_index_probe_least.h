#pragma once
// The codebase index as a send reads it, and its least form until the index
// lands: no index holds sends back and none names a workspace folder.

#include <QString>

#include <optional>

class AiCodebaseIndexProbe {
public:
    virtual ~AiCodebaseIndexProbe() = default;
    // "Codebase indexing is still N%. Please wait." while indexing runs; none otherwise.
    virtual std::optional<QString> sendBlockReason() const = 0;
    virtual std::optional<QString> workspaceFolder() const = 0;

protected:
    AiCodebaseIndexProbe() = default;
    AiCodebaseIndexProbe(const AiCodebaseIndexProbe&) = default;
    AiCodebaseIndexProbe& operator=(const AiCodebaseIndexProbe&) = default;
};

class AiCodebaseIndexProbeLeast final : public AiCodebaseIndexProbe {
public:
    std::optional<QString> sendBlockReason() const override { return std::nullopt; }
    std::optional<QString> workspaceFolder() const override { return std::nullopt; }
};
