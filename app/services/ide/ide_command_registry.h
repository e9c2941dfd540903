#pragma once
// The IDE's commands in one list (the application keeps one), in order of registration, with
// the palette's scored search over their titles, categories and keywords.
// Registering an id again replaces the older command and moves it to the end.
// The built-in commands are registered once by the workbench bootstrap;
// commands of local extensions are added and removed by the extension host.
// UI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// What a command's action is handed by the palette. The built-in commands
// act on the controllers the screen registered them with.
struct IdeCommandInvocation {};

struct IdeCommandDefinition {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString category;
    QStringList keywords;
    std::function<QCoro::Task<void>(IdeCommandInvocation)> run;
    // Set only on a local extension's commands.
    std::optional<QString> extensionId;

    // Title, subtitle when present, category, then the keywords; never the id.
    QStringList searchTerms() const;
};

class IdeCommandRegistry {
public:
    static constexpr int exactScore = 120;
    static constexpr int prefixScore = 80;
    static constexpr int containsScore = 40;

    void registerCommand(IdeCommandDefinition command);
    void registerAll(const QList<IdeCommandDefinition>& commands);
    void unregisterExtensionCommands(const QString& extensionId);
    // The palette's search: every command for a blank query, in registry
    // order; otherwise the commands that match every token, best first, equal
    // scores by title. Always a copy.
    QList<IdeCommandDefinition> filter(const QString& query) const;
    // How well a command matches the query's tokens; 0 when a token matches
    // none of its terms.
    static int score(const IdeCommandDefinition& command, const QStringList& tokens);
    // The trimmed, lower-cased query split at runs of white space.
    static QStringList tokensOf(const QString& query);

    QList<IdeCommandDefinition> commands() const { return m_commands; }

    struct Testing {
        static void clear(IdeCommandRegistry& registry) { registry.m_commands.clear(); }
    };

private:
    QList<IdeCommandDefinition> m_commands;
};
