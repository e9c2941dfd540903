/*
 * Keeps at most one colour dialog open: a new request rejects the dialog still showing, builds a
 * fresh one and opens it without blocking, so the chosen colour arrives later through onApply.
 */
#include "widgets/scrivel/color_picker_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>

ScrivelColorPickerDialog::ScrivelColorPickerDialog(QWidget* parent)
    : m_parent(parent)
{
}

void ScrivelColorPickerDialog::pickColor(QColor start, std::function<void(QColor)> onApply)
{
    if (m_dialog)
        m_dialog->reject();
    auto* dialog = new QColorDialog(start, m_parent);
    dialog->setObjectName(QStringLiteral("scrivelColorPicker"));
    dialog->setWindowTitle(QStringLiteral("Pick a color"));
    // The button box looked up below is a child of Qt's own dialog; a native one would have no
    // such widget to relabel.
    dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    // A closed dialog deletes itself and the QPointer m_dialog then turns null, so nothing here
    // resets it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("Apply"));
        if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("Cancel"));
    }
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog, [onApply = std::move(onApply)](const QColor& chosen) {
        if (onApply)
            onApply(chosen);
    });
    m_dialog = dialog;
    dialog->open();
}
