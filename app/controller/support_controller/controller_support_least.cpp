/*
 * Stores a differing mode before signalling, so slots read the new value.
 */
#include "controller/support_controller/controller_support_least.h"

void ControllerSupport::setAccessMode(SupportAccessMode mode)
{
    if (mode == m_accessMode)
        return;
    m_accessMode = mode;
    Q_EMIT changed();
}
