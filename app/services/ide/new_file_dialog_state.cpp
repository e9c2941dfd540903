#include "services/ide/new_file_dialog_state.h"

#include "services/project/project_workspace_helper.h"

NewFileDialogState::NewFileDialogState(QString folderPath, bool flutterProject)
    : m_folderPath(std::move(folderPath)), m_selectedType(ProjectNewFileTypesHelper::defaultTypeFor(flutterProject)),
      m_name(m_selectedType.defaultBaseName.value_or(QString()))
{
}

QString NewFileDialogState::groupHeading(ProjectNewFileCategory category)
{
    switch (category) {
    case ProjectNewFileCategory::text:
        return QStringLiteral("Text & code");
    case ProjectNewFileCategory::image:
        return QStringLiteral("Images");
    case ProjectNewFileCategory::video:
        return QStringLiteral("Video");
    case ProjectNewFileCategory::audio:
        return QStringLiteral("Audio");
    case ProjectNewFileCategory::special:
        return QStringLiteral("Special");
    case ProjectNewFileCategory::custom:
        return QStringLiteral("Other");
    }
    return {};
}

QString NewFileDialogState::trailingText(const ProjectNewFileType& type)
{
    if (type.fixedFileName)
        return *type.fixedFileName;
    return type.extension.value_or(QString());
}

void NewFileDialogState::selectType(const ProjectNewFileType& type)
{
    m_selectedType = type;
    if (type.usesBaseName())
        m_name = type.defaultBaseName.value_or(QString());
    else if (type.fixedFileName)
        m_name.clear();
}

QList<ProjectNewFileType> NewFileDialogState::filteredTypes() const
{
    const QString query = m_query.trimmed().toLower();
    const QList<ProjectNewFileType>& all = ProjectNewFileTypesHelper::types();
    if (query.isEmpty())
        return all;
    QList<ProjectNewFileType> listed;
    for (const ProjectNewFileType& type : all) {
        const QString haystack =
            (type.label + QLatin1Char(' ') + trailingText(type) + QLatin1Char(' ') + groupHeading(type.category))
                .toLower();
        if (haystack.contains(query))
            listed.append(type);
    }
    return listed;
}

QString NewFileDialogState::resolvedFileName() const
{
    return ProjectNewFileTypesHelper::resolveFileName(m_name, m_selectedType);
}

bool NewFileDialogState::canCreate() const
{
    const QString name = resolvedFileName().trimmed();
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !ProjectWorkspaceHelper::holdsControlCharacter(name);
}

QString NewFileDialogState::previewPath() const
{
    const QString folder = m_folderPath.trimmed();
    return folder.isEmpty() ? resolvedFileName() : folder + QLatin1Char('/') + resolvedFileName();
}

std::optional<NewFileDialogResult> NewFileDialogState::submit() const
{
    if (!canCreate())
        return std::nullopt;
    return NewFileDialogResult{resolvedFileName(), m_selectedType};
}
