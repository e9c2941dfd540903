#pragma once
// Redaction of secrets and proprietary names from text shown to the user.

#include <QString>
#include <QStringList>

class AiSecurityRules {
public:
    // Private-key blocks, Google API keys, bearer tokens and quoted key
    // assignments.
    static QString redactSecrets(const QString& text);
    // Every proprietary name, letter case ignored and also inside a longer
    // word, becomes "[Orvane app]".
    static QString redactProprietaryNames(const QString& text);
    static const QStringList& proprietaryNames();
    // The "SECURITY" section of the agent's system prompt.
    static QString systemPromptSection(bool skillsAttached);
};
