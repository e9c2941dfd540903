/*
 * Presets the kit's search field for use on a popup's panel ground.
 */
#include "widgets/popup/popup_search_field.h"

namespace {
// Builds the options in a function because the base class needs them complete before the
// constructor's body runs; the callback is moved through, not copied.
OrvaneSearchTextField::Options optionsFor(const QString& hintText, std::function<void(const QString&)> onChanged,
                                          bool autofocus)
{
    OrvaneSearchTextField::Options options;
    options.hintText = hintText;
    options.onPanel = true;
    options.autofocus = autofocus;
    options.onChanged = std::move(onChanged);
    return options;
}
} // namespace

PopupSearchField::PopupSearchField(const QString& hintText, std::function<void(const QString&)> onChanged,
                                   bool autofocus, QWidget* parent)
    : OrvaneSearchTextField(optionsFor(hintText, std::move(onChanged), autofocus), parent)
{
}
