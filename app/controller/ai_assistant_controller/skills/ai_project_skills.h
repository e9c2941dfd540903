#pragma once
// The open project's skill choices: whether the built-in standards apply and
// which custom skills are enabled, stored per installation and project; the
// import, enabling and removal of custom skills (only for users who may edit
// the project's workspace); and the project's mark once it leaves the
// built-in standards.

#include <QCoro/QCoroTask>

#include <functional>

#include <QString>

#include <optional>

class AiAssistantComposer;
class AiAssistantConversationContext;
class AiAssistantHost;

class AiProjectSkills {
public:
    static inline const QString noFolderImportText = QStringLiteral("Open a project folder before uploading skills.");
    static inline const QString noFolderRemoveText = QStringLiteral("Open a project folder before removing skills.");
    static inline const QString importFailedText = QStringLiteral("Could not import the skill.");
    static inline const QString removeFailedText = QStringLiteral("Could not remove the skill folder.");
    static inline const QString viewOnlyText = QStringLiteral("Only editors can change this project's guidance.");

    // The composer whose skill choices these are, the conversation context that says who may edit, and the open
    // project.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantComposer& composer;
        AiAssistantConversationContext& conversationContext;
    };

    explicit AiProjectSkills(Pieces pieces) : m_pieces(pieces) {}

    // Whether the built-in standards apply to the project, as its stored
    // choices say (on unless they turned them off).
    static bool orvaneSkillEnabledFor(const QString& projectId);

    // A project was selected (or none is open any more).
    void syncSkillsForProject();
    void loadProjectSkillSettings(const QString& projectId);
    void setOrvaneSkillEnabled(bool on);
    void setCustomSkillEnabled(const QString& folderName, bool on);
    // None on success, else a text for the user.
    std::optional<QString> importCustomSkill(const QString& sourcePath);
    std::optional<QString> removeCustomSkill(const QString& folderName);

    // The project folder on disk, empty without one (the session's; tests set their own).
    void setProjectRootSource(std::function<QString()> source) { m_root = std::move(source); }
    // Whether the user may change the workspace (the conversation context's; tests set their own).
    void setMayEditSource(std::function<bool()> source) { m_mayEdit = std::move(source); }
    QString projectRoot() const;
    bool mayEdit() const;

private:
    void persist();
    void maybeMarkProjectSkillChanged();
    void reportSkillWrite(const QString& folderName);

    Pieces m_pieces;
    std::function<QString()> m_root;
    std::function<bool()> m_mayEdit;
};
