/*
 * Emits heldChanged only on a real change, after the flag already holds it.
 */
#include "infra/window/launch_screen_holder.h"

void LaunchScreenHolder::hold()
{
    if (m_held)
        return;
    m_held = true;
    Q_EMIT heldChanged(true);
}

void LaunchScreenHolder::release()
{
    if (!m_held)
        return;
    m_held = false;
    Q_EMIT heldChanged(false);
}
