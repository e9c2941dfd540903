#pragma once
// What the new-file dialog shows and answers, free of screen code: the
// selected kind, the typed name and search text, the filtered and grouped
// list of kinds, the resolved file name, whether it can be created, and the
// path it previews. It knows the names already in the folder: it proposes a
// base name that is free and says when the typed one is taken.

#include "services/ide/project_explorer_menu_neighbours.h"
#include "services/project/project_new_file_types_helper.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class NewFileDialogState {
public:
    // Opens on the project's default kind (ProjectNewFileTypesHelper::
    // defaultTypeFor) with its suggested base name, numbered ("_2", "_3", ...)
    // when a file of that name is among `takenNames` (the entries of the folder).
    explicit NewFileDialogState(QString folderPath, bool flutterProject = true, QStringList takenNames = {});

    // The search field's hint: kinds of files the project's own kind makes.
    static QString searchHint(bool flutterProject);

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
    // A kind that uses a base name takes its suggested one (empty when none),
    // numbered when it is taken; a special kind clears the name; the custom
    // kind keeps what was typed.
    void selectType(const ProjectNewFileType& type);

    // The kinds whose label, trailing text and heading (joined by blanks,
    // lower-cased) contain the trimmed, lower-cased query; all for none.
    QList<ProjectNewFileType> filteredTypes() const;
    QString resolvedFileName() const;
    // The resolved name, trimmed, is not empty, holds no "/" and no control
    // character, and is not taken.
    bool canCreate() const;
    // The resolved name is already in the folder (compared without case:
    // some file systems do not tell "A.dart" from "a.dart").
    bool nameTaken() const;
    // What the dialog says of a taken name; empty while it is free.
    QString takenText() const;
    // The trimmed folder, "/" and the resolved name; the name alone at the root.
    QString previewPath() const;
    // The answer of a submit; none unless canCreate.
    std::optional<NewFileDialogResult> submit() const;

private:
    // The base name, numbered from 2 until the file name it gives is free.
    QString freeBaseName(const QString& base, const ProjectNewFileType& type) const;
    bool isTaken(const QString& fileName) const;

    QString m_folderPath;
    QSet<QString> m_taken; // lower-cased
    ProjectNewFileType m_selectedType;
    QString m_name;
    QString m_query;
};
