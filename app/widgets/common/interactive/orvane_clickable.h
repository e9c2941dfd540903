#pragma once
// A plain (ink-free) tap surface around one child: a tap, and a secondary tap
// reported on press and on release. A control-click is a secondary tap too
// (both callbacks, with the press and release positions) and never also a
// primary tap. The cursor is `cursor` when set, otherwise the pointing hand
// when there is a tap and the arrow when not.

#include "widgets/common/interactive/orvane_tap_region.h"

class OrvaneClickable : public OrvaneTapRegion {
    Q_OBJECT
public:
    explicit OrvaneClickable(QWidget* child = nullptr, QWidget* parent = nullptr);

    using OrvaneTapRegion::setOnSecondaryTapDown;
    using OrvaneTapRegion::setOnSecondaryTapUp;
    using OrvaneTapRegion::setOnTap;
};
