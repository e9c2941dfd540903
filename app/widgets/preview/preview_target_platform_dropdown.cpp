#include "widgets/preview/preview_target_platform_dropdown.h"

PreviewTargetPlatformDropdown::PreviewTargetPlatformDropdown(QWidget* parent)
    : QComboBox(parent)
{
    QList<PreviewTargetPlatform> all;
    for (int i = 0; i <= int(PreviewTargetPlatform::windows); ++i)
        all << PreviewTargetPlatform(i);
    setTargets(all);
    setFixedHeight(28);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_updating && m_onChanged)
            m_onChanged(PreviewTargetPlatform(itemData(index).toInt()));
    });
}

void PreviewTargetPlatformDropdown::setTargets(const QList<PreviewTargetPlatform>& targets)
{
    m_updating = true;
    clear();
    for (const PreviewTargetPlatform target : targets)
        addItem(PreviewTargetPlatformHelper::displayName(target), int(target));
    m_updating = false;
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
