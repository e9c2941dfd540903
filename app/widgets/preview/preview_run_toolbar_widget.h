#pragma once
// The preview's run controls. Stand-in until the preview toolbar lands: the
// target it would run, as a label.

#include "services/preview/preview_target_platform_helper.h"

#include <QLabel>

class PreviewRunToolbarWidget : public QLabel {
    Q_OBJECT
public:
    PreviewRunToolbarWidget(PreviewTargetPlatform target, bool xcodeInstalled, QWidget* parent = nullptr);
    void setTarget(PreviewTargetPlatform target, bool xcodeInstalled);
};
