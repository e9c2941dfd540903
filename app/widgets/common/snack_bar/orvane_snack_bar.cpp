/*
 * Builds the displayed form by copying chosen fields into a fresh value, so fields not set here
 * keep their defaults.
 */
#include "widgets/common/snack_bar/orvane_snack_bar.h"

namespace OrvaneSnackBars {

OrvaneSnackBar normalize(const OrvaneSnackBar& requested)
{
    OrvaneSnackBar shown;
    shown.key = requested.key;
    shown.content = requested.content;
    shown.margin = requested.margin;
    shown.behavior = requested.behavior.value_or(SnackBarBehavior::Floating);
    shown.duration = displayTime;
    shown.persist = false;
    return shown;
}

} // namespace OrvaneSnackBars
