#pragma once
// Before a turn that names another of the user's repositories, checks on disk
// whether the request's terms really occur there (dependencies or source files)
// and whether local files merely share the words. Every read is bounded: it
// runs synchronously while a turn is prepared.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct AiReferenceMention {
    QString name;
    std::optional<QString> rootPath;
    bool resolved() const { return rootPath.has_value(); }
};

struct AiReferenceRepoFindings {
    QString label;
    QStringList fileHits;
    QStringList dependencyHits;
    QStringList closeAlternatives;
    QStringList missingTerms;
    bool hasVerifiedPattern() const { return !fileHits.isEmpty() || !dependencyHits.isEmpty(); }
};

struct AiReferenceClarificationOption {
    QString id;
    QString label;
    std::optional<QString> description;
    bool recommended = false;
};

struct AiReferenceLookupResult {
    QList<AiReferenceMention> mentions;
    QList<AiReferenceRepoFindings> repoFindings;
    QStringList localAnchors;
    bool needsClarification = false;
    QString promptSection;
    std::optional<QString> clarificationPrompt;
    std::optional<QString> clarificationMarkdown;

    bool isEmpty() const { return mentions.isEmpty(); }
    QStringList acceptanceHints() const;
    QStringList preferredTodos() const;
};

// Project name → local folder, in the caller's order.
using AiLinkedProjects = QList<QPair<QString, QString>>;

struct AiReferenceClarification {
    QString markdown;
    QList<AiReferenceClarificationOption> options;
    QString prompt;
};

namespace AiReferenceLookupHelper {

// The repository folder names a mention is taken from, lower case, in order.
QStringList knownRepoNames();
void setKnownRepoNames(const QStringList& names);

bool shouldRunForMessage(const QStringList& contextChipPaths, const QStringList& editedFilePaths,
                         const QStringList& conversationTexts, const QString& message);
AiReferenceLookupResult lookup(const QStringList& contextChipPaths, const QStringList& editedFilePaths,
                               const AiLinkedProjects& linkedProjects, const QString& projectRoot,
                               const QString& message);

bool mentionsKnownRepo(const QString& message);
QList<AiReferenceMention> detectMentions(const AiLinkedProjects& linked, const QString& projectRoot,
                                         const QString& message);
std::optional<QString> resolveSiblingRoot(const AiLinkedProjects& linked, const QString& projectRoot,
                                          const QString& name);
QString basename(const QString& path);
QStringList extractSearchTerms(const QStringList& mentionNames, const QString& message);
QStringList enrichSearchTerms(const QStringList& terms, const QStringList& contextChipPaths,
                              const QStringList& editedFilePaths);
QStringList readDependencyNames(const QString& root);
AiReferenceRepoFindings scanRepo(const QString& label, const QString& root, const QStringList& terms);
QStringList scanLocalAnchors(const QStringList& excludedRoots, const QString& root, const QStringList& terms);
QStringList candidateFiles(int maxFiles, int walkBudget, const QString& root);
// Walks the folder depth first without following links, pruning excluded
// folders, and stops after `budget` counted entries.
void walkLimited(const QString& folder, int budget, const std::function<void(const QString&)>& visitFile);
std::optional<QString> firstMatchingLine(const QString& text, const QString& term);
int editDistance(const QString& a, const QString& b);
QString primaryToken(const QString& dependency);

bool shouldClarify(const QList<AiReferenceRepoFindings>& findings, const QStringList& anchors,
                   const QList<AiReferenceMention>& mentions, const QStringList& terms);
QString buildPromptSection(const QList<AiReferenceRepoFindings>& findings, const QStringList& anchors,
                           const QList<AiReferenceMention>& mentions, bool clarify, const QStringList& terms);
AiReferenceClarification buildClarification(const QList<AiReferenceRepoFindings>& findings,
                                            const QStringList& anchors, const QList<AiReferenceMention>& mentions,
                                            const QStringList& terms);

} // namespace AiReferenceLookupHelper
