#pragma once
// A context chip of the composer: a file, folder, page, project scope or
// another project that the next message should use. At send time each chip
// contributes its context token to the outgoing text; two chips with the same
// de-duplication key never stand side by side. A row of the "/" and "@"
// menus (AiComposerSlashItem) becomes a chip when it is picked.

#include <QString>
#include <QStringList>

#include <optional>

// The composer's context categories, in the menus' section order.
enum class AiComposerSlashCategory { recent, pinnedProjects, project, pages, files, folders, otherProjects, commands };
// The enum value's name ("files").
QString aiComposerSlashCategoryName(AiComposerSlashCategory category);

// One row of the "/" and "@" menus.
struct AiComposerSlashItem {
    QString id;
    AiComposerSlashCategory category = AiComposerSlashCategory::commands;
    QString label;
    // Commands: the text put into the composer; other rows: the context sentence.
    QString insertText;
    std::optional<QString> subtitle;
    std::optional<QString> projectId;
    std::optional<QString> projectName;
    // Project-relative with "/" separators; a folder's ends with "/".
    std::optional<QString> path;
    QStringList keywords;
    // The row's icon (a Material icon name); empty for none.
    QString icon;

    // The short text a chip made from this row shows.
    QString chipLabel() const;
    // Every white-space-separated word of the trimmed, lower-cased query
    // occurs in the row's searchable text (label, subtitle, path, project
    // name, chip label and keywords); an empty query keeps every row.
    bool matchesQuery(const QString& query) const;
};

// The context sentences kept with a chip.
namespace AiComposerContextInjection {
QString file(const QString& path);
// A "/" is appended to the folder when missing.
QString folder(const QString& folder);
QString projectAll(const QString& name);
// The whole open project, as the explorer's root pick says it.
QString fullProject();
} // namespace AiComposerContextInjection

struct AiComposerContextChip {
    QString id;
    AiComposerSlashCategory category = AiComposerSlashCategory::files;
    QString label;
    QString insertText;
    std::optional<QString> slashItemId;
    std::optional<QString> path;
    std::optional<QString> projectId;
    std::optional<QString> projectName;

    static AiComposerContextChip fromSlashItem(const AiComposerSlashItem& item);
    // Backslashes of the path become "/"; an empty path is absent.
    static AiComposerContextChip fromExplorer(AiComposerSlashCategory category, const QString& insertText,
                                              const QString& path,
                                              std::optional<QString> slashItemId = std::nullopt);

    // What the chip adds to the outgoing message ("" for nothing).
    QString contextToken() const;
    QString dedupeKey() const;
    // The label of the chips row.
    QString displayLabel() const;
    // The chips row's icon (a Material icon name).
    QString icon() const;

    bool operator==(const AiComposerContextChip&) const = default;
};
