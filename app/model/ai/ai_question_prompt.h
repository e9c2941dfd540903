#pragma once
// A question the agent puts to the user, read from a question block or a bare
// question object in a reply, and shown as a question card.

#include <QList>
#include <QString>

#include <optional>

struct AiQuestionOption {
    QString id;    // never empty
    QString label; // never empty; without a "(Recommended)" suffix
    std::optional<QString> description;
    bool recommended = false;

    bool operator==(const AiQuestionOption&) const = default;
};

struct AiQuestionPrompt {
    QString id;     // never empty; answers are stored under it
    QString prompt; // never empty
    QList<AiQuestionOption> options; // never empty
    bool allowCustom = true;
    bool multiSelect = false;

    // The first option flagged recommended, else the first option.
    const AiQuestionOption* recommendedOption() const;

    bool operator==(const AiQuestionPrompt&) const = default;
};
