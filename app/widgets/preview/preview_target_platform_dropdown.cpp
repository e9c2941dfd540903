#include "widgets/preview/preview_target_platform_dropdown.h"

PreviewTargetPlatformDropdown::PreviewTargetPlatformDropdown(QWidget* parent)
    : QComboBox(parent)
{
    for (int i = 0; i <= int(PreviewTargetPlatform::windows); ++i)
        addItem(PreviewTargetPlatformHelper::displayName(PreviewTargetPlatform(i)), i);
    setFixedHeight(28);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_updating && m_onChanged)
            m_onChanged(PreviewTargetPlatform(itemData(index).toInt()));
    });
}

void PreviewTargetPlatformDropdown::update(PreviewTargetPlatform current, bool enabled, OnChanged onChanged,
                                           const QString&, bool)
{
    m_onChanged = std::move(onChanged);
    m_updating = true;
    setCurrentIndex(findData(int(current)));
    m_updating = false;
    setEnabled(enabled);
}
