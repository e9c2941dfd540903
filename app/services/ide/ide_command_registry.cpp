#include "services/ide/ide_command_registry.h"

#include "kernels/js/js_text.h"

#include <algorithm>

QStringList IdeCommandDefinition::searchTerms() const
{
    QStringList terms{title};
    if (subtitle)
        terms << *subtitle;
    terms << category;
    terms << keywords;
    return terms;
}

void IdeCommandRegistry::registerCommand(IdeCommandDefinition command)
{
    m_commands.removeIf([&command](const IdeCommandDefinition& existing) { return existing.id == command.id; });
    m_commands.append(std::move(command));
}

void IdeCommandRegistry::registerAll(const QList<IdeCommandDefinition>& commands)
{
    for (const IdeCommandDefinition& command : commands)
        registerCommand(command);
}

void IdeCommandRegistry::unregisterExtensionCommands(const QString& extensionId)
{
    m_commands.removeIf([&extensionId](const IdeCommandDefinition& command) {
        return command.extensionId && *command.extensionId == extensionId;
    });
}

QStringList IdeCommandRegistry::tokensOf(const QString& query)
{
    // The script trim and "\s+" split, so the same blanks count as in the
    // palette's text field.
    const QString text = jsTrim(query).toLower();
    QStringList tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || jsIsWhiteSpace(text.at(i).unicode());
        if (blank && start >= 0) {
            tokens << text.mid(start, i - start);
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return tokens;
}

int IdeCommandRegistry::score(const IdeCommandDefinition& command, const QStringList& tokens)
{
    QStringList terms = command.searchTerms();
    for (QString& term : terms)
        term = term.toLower();
    int total = 0;
    for (const QString& token : tokens) {
        int gained = 0;
        bool matched = false;
        for (const QString& term : terms) {
            if (term == token)
                gained += exactScore;
            else if (term.startsWith(token))
                gained += prefixScore;
            else if (term.contains(token))
                gained += containsScore;
            else
                continue;
            matched = true;
        }
        if (!matched)
            return 0;
        total += gained;
    }
    return total;
}

QList<IdeCommandDefinition> IdeCommandRegistry::filter(const QString& query) const
{
    const QStringList tokens = tokensOf(query);
    if (tokens.isEmpty())
        return m_commands;
    QList<std::pair<int, const IdeCommandDefinition*>> scored;
    for (const IdeCommandDefinition& command : m_commands)
        if (const int value = score(command, tokens); value > 0)
            scored.append({value, &command});
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        // Code-unit order, no locale.
        return QStringView(a.second->title).compare(QStringView(b.second->title), Qt::CaseSensitive) < 0;
    });
    QList<IdeCommandDefinition> result;
    result.reserve(scored.size());
    for (const auto& entry : scored)
        result.append(*entry.second);
    return result;
}
