#pragma once
// Redaction of secrets and proprietary names from text shown to the user.

#include <QString>

class AiSecurityRules {
public:
    // Private-key blocks, Google API keys, bearer tokens and quoted key
    // assignments.
    static QString redactSecrets(const QString& text);
    static QString redactProprietaryNames(const QString& text);
    // The "SECURITY" section of the agent's system prompt.
    static QString systemPromptSection(bool skillsAttached);
};
