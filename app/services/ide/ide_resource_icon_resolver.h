#pragma once
// The icon kind and colour of a file name, and the colour and badge of a
// folder, for every list of the IDE that shows files. Pure; every call
// resolves again.

#include "infra/theme_helper/palette_color.h"

#include <QString>

#include <optional>

enum class IdeFileIconKind {
    dart, yaml, json, html, css, kotlin, swift, typescript, javascript, markdown, diagram, report, gitignore, image,
    video, audio, generic
};
enum class IdeFolderBadgeKind { test, firebase, config };

struct IdeFileIconSpec {
    IdeFileIconKind kind = IdeFileIconKind::generic;
    PaletteColor color;
    bool operator==(const IdeFileIconSpec& other) const { return kind == other.kind && color.argb() == other.color.argb(); }
};

struct IdeFolderIconSpec {
    PaletteColor color;
    std::optional<IdeFolderBadgeKind> badge;
    bool operator==(const IdeFolderIconSpec& other) const { return color.argb() == other.color.argb() && badge == other.badge; }
};

class IdeResourceIconResolver {
public:
    static IdeFileIconSpec fileSpec(const QString& fileName, bool selected);
    static IdeFolderIconSpec folderSpec(const QString& name, const QString& path);

    // The badge's character and colour.
    static QString badgeCharacter(IdeFolderBadgeKind badge);
    static PaletteColor badgeColor(IdeFolderBadgeKind badge);
};
