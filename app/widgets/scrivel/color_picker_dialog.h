#pragma once
// The editor's colour picker: a modal "Pick a color" dialog with a
// hue-saturation-value area, hue and alpha sliders and the colour's values,
// closed by "Cancel" (nothing changes) or "Apply" (the chosen colour is
// handed on).

#include "services/scrivel/color_editing.h"

#include <QPointer>
#include <QWidget>

#include <QColorDialog>

class ScrivelColorPickerDialog : public ScrivelColorPicker {
public:
    explicit ScrivelColorPickerDialog(QWidget* parent);
    void pickColor(QColor start, std::function<void(QColor)> onApply) override;
    // The dialog while it is open, else none.
    QColorDialog* openDialog() const { return m_dialog; }

private:
    QPointer<QWidget> m_parent;
    QPointer<QColorDialog> m_dialog;
};
