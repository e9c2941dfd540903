#pragma once
// The drag region is part of the kit now; this name stays for the screens that
// still include it from here.
#include "widgets/common/toolbar/orvane_desktop_title_bar_drag_region.h"
