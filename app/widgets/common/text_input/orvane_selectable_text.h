#pragma once
// Read-only text the user can select and copy, with the editor's rounded
// selection highlight: no caret, no outline, no padding, any number of lines.
// A new text replaces the old one and collapses the selection at the start.

#include "infra/theme_helper/style_specs.h"

#include <QWidget>

class OrvaneTextField;

class OrvaneSelectableText : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneSelectableText(const QString& text, const TextStyleSpec& style = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    OrvaneTextField* field() const { return m_field; }

private:
    OrvaneTextField* m_field;
};
