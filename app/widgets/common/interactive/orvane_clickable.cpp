/*
 * Only passes its arguments on; the tap region does the work.
 */
#include "widgets/common/interactive/orvane_clickable.h"

OrvaneClickable::OrvaneClickable(QWidget* child, QWidget* parent) : OrvaneTapRegion(child, parent) {}
