#pragma once
// The filter field at the top of a popup: the kit's search field on a `panel`
// ground, 34 px high, focused when the popup opens.

#include "widgets/common/text_input/orvane_search_text_field.h"

class PopupSearchField : public OrvaneSearchTextField {
    Q_OBJECT
public:
    PopupSearchField(const QString& hintText, std::function<void(const QString&)> onChanged, bool autofocus = true,
                     QWidget* parent = nullptr);
};
