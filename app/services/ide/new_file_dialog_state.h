#pragma once
// What the new-file dialog shows and answers, free of screen code: the
// selected kind, the typed name and search text, the filtered and grouped
// list of kinds, the resolved file name, whether it can be created, and the
// path it previews.

#include "services/ide/project_explorer_menu_neighbours.h"
#include "services/project/project_new_file_types_helper.h"

#include <QList>
#include <QString>

#include <optional>

class NewFileDialogState {
public:
    // Opens on the project's default kind (ProjectNewFileTypesHelper::
    // defaultTypeFor) with its suggested base name.
    explicit NewFileDialogState(QString folderPath, bool flutterProject = true);

    // "Text & code", "Images", "Video", "Audio", "Special", "Other".
    static QString groupHeading(ProjectNewFileCategory category);
    // The fixed file name, else the extension, else nothing.
    static QString trailingText(const ProjectNewFileType& type);

    const QString& folderPath() const { return m_folderPath; }
    const ProjectNewFileType& selectedType() const { return m_selectedType; }
    const QString& name() const { return m_name; }
    const QString& query() const { return m_query; }

    void setName(const QString& name) { m_name = name; }
    void setQuery(const QString& query) { m_query = query; }
    // A kind that uses a base name takes its suggested one (empty when none);
    // a special kind clears the name; the custom kind keeps what was typed.
    void selectType(const ProjectNewFileType& type);

    // The kinds whose label, trailing text and heading (joined by blanks,
    // lower-cased) contain the trimmed, lower-cased query; all for none.
    QList<ProjectNewFileType> filteredTypes() const;
    QString resolvedFileName() const;
    // The resolved name, trimmed, is not empty and holds no "/" and no
    // control character.
    bool canCreate() const;
    // The trimmed folder, "/" and the resolved name; the name alone at the root.
    QString previewPath() const;
    // The answer of a submit; none unless canCreate.
    std::optional<NewFileDialogResult> submit() const;

private:
    QString m_folderPath;
    ProjectNewFileType m_selectedType;
    QString m_name;
    QString m_query;
};
