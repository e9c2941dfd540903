/*
 * Maps a completion kind to its icon in two steps: one switch picks the glyph and colour, and the
 * public function then adds the size. The two small builders each fill only their own half of the
 * icon, so a reader can tell a family glyph from a Material icon by which name is empty.
 */
#include "services/lsp/completion_item_icons.h"

#include "infra/theme_helper/orvane_palette.h"
#include "services/lsp/lsp_completion.h"

namespace {

// Leaves materialName empty, which marks the icon as a family glyph.
CompletionItemIcon glyph(const char* family, char32_t codePoint, PaletteColor color)
{
    CompletionItemIcon icon;
    icon.fontFamily = QString::fromLatin1(family);
    icon.codePoint = codePoint;
    icon.color = color;
    return icon;
}

// Leaves fontFamily empty and codePoint at 0, so the name alone selects the icon.
CompletionItemIcon material(const char* name, PaletteColor color)
{
    CompletionItemIcon icon;
    icon.materialName = QString::fromLatin1(name);
    icon.color = color;
    return icon;
}

CompletionItemIcon iconOf(CompletionItemType kind)
{
    // Each family has its glyph at one of these two code points, so family and constant must be
    // changed together: "Field" goes with second, "Method" with first.
    constexpr char32_t first = 0xE900; // the first glyph of a family
    constexpr char32_t second = 0x0900;
    const PaletteColor grey = OrvanePalette::neutralGrey;
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later without a case.
    switch (kind) {
    case CompletionItemType::text: return material("text_snippet", grey);
    case CompletionItemType::method:
    case CompletionItemType::function:
    case CompletionItemType::constructor: return glyph("Method", first, OrvanePalette::codeCallable);
    case CompletionItemType::field: return glyph("Field", second, OrvanePalette::codeValue);
    case CompletionItemType::variable: return glyph("Variable", first, OrvanePalette::codeValue);
    case CompletionItemType::class_: return glyph("Class", first, OrvanePalette::codeType);
    case CompletionItemType::interface: return glyph("Interface", second, grey);
    case CompletionItemType::module: return material("folder_special", grey);
    case CompletionItemType::property: return material("build", grey);
    case CompletionItemType::unit: return material("view_module", grey);
    case CompletionItemType::value_: return material("numbers", grey);
    case CompletionItemType::enum_: return material("notes", OrvanePalette::codeType);
    case CompletionItemType::keyword: return material("wysiwyg", grey);
    case CompletionItemType::snippet: return material("rounded_corner", grey);
    case CompletionItemType::color: return material("color_lens", grey);
    case CompletionItemType::file: return material("insert_drive_file", grey);
    case CompletionItemType::reference: return material("file_present", grey);
    case CompletionItemType::folder: return material("folder", grey);
    case CompletionItemType::enumMember: return material("notes", OrvanePalette::codeValue);
    case CompletionItemType::constant: return glyph("Variable", first, OrvanePalette::codeValue);
    case CompletionItemType::struct_: return glyph("Struct", second, OrvanePalette::codeValue);
    case CompletionItemType::event: return glyph("Event", second, OrvanePalette::codeType);
    case CompletionItemType::operator_: return glyph("Operator", second, grey);
    case CompletionItemType::typeParameter: return material("nat", OrvanePalette::codeValue);
    }
    // Reached when the value matches no case, for example a number outside the enum cast to it;
    // such an item gets the plain text icon.
    return material("text_snippet", grey);
}

} // namespace

CompletionItemIcon completionItemIcon(CompletionItemType kind, double size)
{
    CompletionItemIcon icon = iconOf(kind);
    // iconOf leaves the size at the struct's default of 18, so the requested one must be set here.
    icon.size = size;
    return icon;
}
