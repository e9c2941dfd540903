/*
 * Compares the icon of each completion kind with a fixed table, then checks that parsed proposals
 * carry the same icons. A kind is drawn either as a glyph of a custom font family or as a named
 * Material icon, and the table row says which. The rows follow the numeric order of the kinds, so
 * a kind that is missing, repeated or moved is found before its icon is compared.
 */
#include "services/lsp/completion_item_icons.h"
#include "services/lsp/lsp_completion.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <gtest/gtest.h>

namespace {

// Exactly one of family and material is filled in each row. A row with a family also has a code
// point; a Material row leaves it at 0.
struct KindIcon {
    CompletionItemType kind;
    const char* family;   // empty for a Material icon
    char32_t codePoint;
    const char* material; // empty for a family glyph
    quint32 argb;
};

// The colours are written as alpha, red, green, blue. The leading FF makes them opaque, and it
// must be there because argb() is compared as a whole.
constexpr quint32 grey = 0xFF9E9E9Eu;
constexpr quint32 purple = 0xFF9E74C0u;
constexpr quint32 blue = 0xFF75BEFFu;
constexpr quint32 orange = 0xFFEE9D28u;

// Every kind, in the protocol's order.
const KindIcon table[] = {
    {CompletionItemType::text, "", 0, "text_snippet", grey},
    {CompletionItemType::method, "Method", 59648, "", purple},
    {CompletionItemType::function, "Method", 59648, "", purple},
    {CompletionItemType::constructor, "Method", 59648, "", purple},
    {CompletionItemType::field, "Field", 2304, "", blue},
    {CompletionItemType::variable, "Variable", 59648, "", blue},
    {CompletionItemType::class_, "Class", 59648, "", orange},
    {CompletionItemType::interface, "Interface", 2304, "", grey},
    {CompletionItemType::module, "", 0, "folder_special", grey},
    {CompletionItemType::property, "", 0, "build", grey},
    {CompletionItemType::unit, "", 0, "view_module", grey},
    {CompletionItemType::value_, "", 0, "numbers", grey},
    {CompletionItemType::enum_, "", 0, "notes", orange},
    {CompletionItemType::keyword, "", 0, "wysiwyg", grey},
    {CompletionItemType::snippet, "", 0, "rounded_corner", grey},
    {CompletionItemType::color, "", 0, "color_lens", grey},
    {CompletionItemType::file, "", 0, "insert_drive_file", grey},
    {CompletionItemType::reference, "", 0, "file_present", grey},
    {CompletionItemType::folder, "", 0, "folder", grey},
    {CompletionItemType::enumMember, "", 0, "notes", blue},
    {CompletionItemType::constant, "Variable", 59648, "", blue},
    {CompletionItemType::struct_, "Struct", 2304, "", blue},
    {CompletionItemType::event, "Event", 2304, "", orange},
    {CompletionItemType::operator_, "Operator", 2304, "", grey},
    {CompletionItemType::typeParameter, "", 0, "nat", blue},
};

} // namespace

TEST(CompletionItemIcons, EveryKindHasItsGlyphAndColourAndTheKitDrawsEachMaterialGlyph)
{
    // Kinds are numbered from 1, so the value of the last one is also the number of rows:
    // typeParameter is 25, and the table has 25.
    ASSERT_EQ(std::size(table), std::size_t(CompletionItemType::typeParameter));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const KindIcon& row = table[i];
        SCOPED_TRACE(testing::Message() << "kind " << int(row.kind));
        // Row 0 must hold kind 1, row 14 kind 15. Together with the size check this proves that no
        // kind is left out.
        ASSERT_EQ(int(row.kind), int(i) + 1);
        const CompletionItemIcon icon = completionItemIcon(row.kind, 16);
        EXPECT_EQ(icon.fontFamily, QString::fromLatin1(row.family));
        EXPECT_EQ(icon.codePoint, row.codePoint);
        EXPECT_EQ(icon.materialName, QString::fromLatin1(row.material));
        EXPECT_EQ(icon.color.argb(), row.argb);
        EXPECT_DOUBLE_EQ(icon.size, 16);
        // Only a Material row can be looked up by name. An empty glyph would mean that the name is
        // unknown to the icon kit.
        if (!icon.materialName.isEmpty()) {
            EXPECT_FALSE(MaterialIcons::glyph(icon.materialName).isEmpty()) << row.material;
        }
    }

    // A parsed proposal carries its kind's icon at 18 px; an unknown kind is text's.
    const QList<LspCompletion> items = lspCompletionsFromResult(
        QVariantList{QVariantMap{{"label", "a"}, {"kind", 99}}, QVariantMap{{"label", "b"}, {"kind", 15}}});
    ASSERT_EQ(items.size(), 2);
    // Kind 99 is outside the table's 1 to 25 and falls back to text, and the proposal itself is
    // kept. Kind 15 is snippet.
    EXPECT_EQ(items[0].icon, completionItemIcon(CompletionItemType::text, 18));
    EXPECT_EQ(items[1].icon, completionItemIcon(CompletionItemType::snippet, 18));
    EXPECT_DOUBLE_EQ(items[1].icon.size, 18);
}
