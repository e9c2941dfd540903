#pragma once
// The editor session behind a verify call of the agent: the assistant's
// selected project, the active turn's chat's edited files, the texts the
// workbench session holds (its pending saves written first, the assistant's
// copy of the files read again, the bound turn's streamed files on top), and
// a path's current text: the editor's unsaved text, else the assistant's
// copy, else the file on disk inside the project root.

#include "services/orvane/orvane_verify_bridge_verify_handler.h"

class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantTurns;

class AiVerifySessionOfAssistant final : public OrvaneVerifyBridgeSession {
public:
    AiVerifySessionOfAssistant(AiAssistantHost& host, AiAssistantTurns& turns, AiAssistantProjectFiles& files)
        : m_host(host), m_turns(turns), m_files(files)
    {
    }

    std::optional<QString> selectedProjectTypeId() const override;
    QStringList editedFilePathsOfActiveChat() const override;
    QCoro::Task<QMap<QString, QString>> contentOverridesForVerify() override;
    std::optional<QString> readFileContent(const QString& projectRoot, const QString& path) const override;

    // The assistant's files that are editable text, with the bound turn's
    // streamed texts over them, by normalised path.
    QMap<QString, QString> liveSessionContentOverrides() const;

private:
    AiAssistantHost& m_host;
    AiAssistantTurns& m_turns;
    AiAssistantProjectFiles& m_files;
};
