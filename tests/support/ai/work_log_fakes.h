#pragma once
// A workbench for work-log views: a project folder the test sets, and a
// record of the files the views asked to open. FakeWorkLog adds the
// file-change cards' side and the diagram opener the work log is handed.

#include "services/ai/display/ai_work_log_expansion_store.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include "support/ai/diagram_opener_fake.h"
#include "support/ai_file_diff_fakes.h"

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

struct FakeWorkLog {
    FakeWorkLogWorkspace workspace;
    AiWorkLogExpansionStore expansions;
    FakeAiFileDiffWorld fileDiffs;
    FakeDiagramOpener diagrams;

    AiWorkLogNeighbours neighbours() { return {workspace, expansions, fileDiffs.cards(), diagrams}; }
};
