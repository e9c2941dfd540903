#pragma once
// A workbench for work-log views: a project folder the test sets, and a
// record of the files the views asked to open.

#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <QStringList>

class FakeWorkLogWorkspace final : public AiWorkLogWorkspace {
public:
    std::optional<QString> folder;
    QStringList opened;

    std::optional<QString> projectFolder() const override { return folder; }
    void revealAndOpen(const QString& relativePath) override { opened.append(relativePath); }

    void setFolder(const std::optional<QString>& value)
    {
        folder = value;
        Q_EMIT projectFolderChanged();
    }
};
