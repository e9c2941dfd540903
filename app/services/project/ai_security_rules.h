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
    // The "SECURITY" section of the agent's system prompt: the same for every
    // project and user. Requests to clone this product are declined openly;
    // what protects it stays in code (the redactions above and the file
    // guards), never in a pretence the agent keeps up.
    static QString systemPromptSection(bool skillsAttached);

    // The maker's shipped products that are never reproduced: a short
    // description of each product's kind and main features, and its
    // repository name in parentheses.
    static const QStringList& blockedProductCatalog();
};
