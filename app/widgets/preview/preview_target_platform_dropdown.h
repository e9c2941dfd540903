#pragma once
// The preview target selector. Stand-in until the preview target menu lands:
// a combo box of the targets that calls the change action with the pick. It
// offers the targets it is given (a web project's are the browsers of this
// computer); the targets before Firefox until then.

#include "services/preview/preview_target_platform_helper.h"

#include <QComboBox>

#include <functional>

class PreviewTargetPlatformDropdown : public QComboBox {
    Q_OBJECT
public:
    using OnChanged = std::function<void(PreviewTargetPlatform target)>;

    explicit PreviewTargetPlatformDropdown(QWidget* parent = nullptr);
    void setTargets(const QList<PreviewTargetPlatform>& targets);
    void update(PreviewTargetPlatform current, bool enabled, OnChanged onChanged, const QString& projectFolder,
                bool flutterDevices);

private:
    OnChanged m_onChanged;
    bool m_updating = false;
};
