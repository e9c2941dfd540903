#pragma once
// The codebase index as a send reads it: the text that holds a send back while
// the open project's index is not whole, and the folder the index was given.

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
