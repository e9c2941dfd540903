/*
 * Holds what the new-file dialog shows and decides, without any drawing. The constructor and
 * selectType propose a base name that is still free, and the file name is worked out again from
 * name and type whenever it is asked for. The checks, the message, the preview and the final
 * result all build on that resolved name, so they follow each change of input. Names are compared
 * without regard to case, against the list given at construction; the disk is not read here.
 */
#include "services/ide/new_file_dialog_state.h"

#include "services/project/project_workspace_helper.h"

NewFileDialogState::NewFileDialogState(QString folderPath, bool flutterProject, QStringList takenNames)
    : m_folderPath(std::move(folderPath)), m_selectedType(ProjectNewFileTypesHelper::defaultTypeFor(flutterProject))
{
    // The set must be filled before freeBaseName runs, or the first proposal could be a name
    // already in use. Lower case here matches the lowering in isTaken.
    for (const QString& name : takenNames)
        m_taken.insert(name.toLower());
    m_name = freeBaseName(m_selectedType.defaultBaseName.value_or(QString()), m_selectedType);
}

QString NewFileDialogState::searchHint(bool flutterProject)
{
    return flutterProject ? QString::fromUtf8("dart, markdown, png\xE2\x80\xA6")
                          : QString::fromUtf8("tsx, css, png\xE2\x80\xA6");
}

bool NewFileDialogState::isTaken(const QString& fileName) const
{
    return m_taken.contains(fileName.trimmed().toLower());
}

// The resolved file name is what gets compared, not the bare base. If "main" is taken for this
// type, "main_2" is tried, then "main_3".
QString NewFileDialogState::freeBaseName(const QString& base, const ProjectNewFileType& type) const
{
    // A free base is returned untouched, so an empty one stays empty rather than turning into
    // "untitled".
    if (!isTaken(ProjectNewFileTypesHelper::resolveFileName(base, type)))
        return base;
    // An empty name stands for "untitled" (resolveFileName).
    const QString stem = base.isEmpty() ? QStringLiteral("untitled") : base;
    // One more number than there are taken names is always free.
    for (qsizetype number = 2; number <= m_taken.size() + 2; ++number) {
        const QString numbered = stem + QLatin1Char('_') + QString::number(number);
        if (!isTaken(ProjectNewFileTypesHelper::resolveFileName(numbered, type)))
            return numbered;
    }
    // Reached when no number helps, for instance if every candidate resolves to the same taken
    // name. canCreate then still refuses it.
    return base;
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

// A fixed file name takes precedence over the extension; a type with neither gives an empty text.
QString NewFileDialogState::trailingText(const ProjectNewFileType& type)
{
    if (type.fixedFileName)
        return *type.fixedFileName;
    return type.extension.value_or(QString());
}

// For a type that uses a base name, a new proposal replaces whatever was typed. A fixed file name
// clears the field, and for the remaining types the typed name is kept.
void NewFileDialogState::selectType(const ProjectNewFileType& type)
{
    m_selectedType = type;
    if (type.usesBaseName())
        m_name = freeBaseName(type.defaultBaseName.value_or(QString()), type);
    else if (type.fixedFileName)
        m_name.clear();
}

QList<ProjectNewFileType> NewFileDialogState::filteredTypes() const
{
    const QString query = m_query.trimmed().toLower();
    const QList<ProjectNewFileType>& all = ProjectNewFileTypesHelper::types();
    // A query of blanks alone counts as none and lists everything.
    if (query.isEmpty())
        return all;
    QList<ProjectNewFileType> listed;
    for (const ProjectNewFileType& type : all) {
        // Label, trailing text and heading are joined so that one search covers all three. The
        // query is matched as a single piece, so its words must stand next to each other in that
        // order.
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

// The resolved name must be non-empty, contain no "/" that would point into another folder, hold
// no control character and not be taken.
bool NewFileDialogState::canCreate() const
{
    const QString name = resolvedFileName().trimmed();
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !ProjectWorkspaceHelper::holdsControlCharacter(name)
           && !nameTaken();
}

bool NewFileDialogState::nameTaken() const
{
    return isTaken(resolvedFileName());
}

// Empty while the name is free, so the text can also serve as the sign that there is nothing to
// report.
QString NewFileDialogState::takenText() const
{
    if (!nameTaken())
        return {};
    return QStringLiteral("\"%1\" already exists in this folder.").arg(resolvedFileName().trimmed());
}

// A blank folder gives the bare file name, which avoids a leading "/". The name is shown even
// while canCreate refuses it.
QString NewFileDialogState::previewPath() const
{
    const QString folder = m_folderPath.trimmed();
    return folder.isEmpty() ? resolvedFileName() : folder + QLatin1Char('/') + resolvedFileName();
}

// The conditions are checked again here, so a caller that did not ask canCreate still gets no
// result for a refused name.
std::optional<NewFileDialogResult> NewFileDialogState::submit() const
{
    if (!canCreate())
        return std::nullopt;
    return NewFileDialogResult{resolvedFileName(), m_selectedType};
}
