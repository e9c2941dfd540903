/*
 * Puts the child into a layout without margins, so that it fills the gate; a null child leaves the
 * gate empty.
 */
#include "widgets/app_update/app_update_gate_least.h"

#include <QVBoxLayout>

AppUpdateGate::AppUpdateGate(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}
