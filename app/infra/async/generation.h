#pragma once
// "Only the newest answer counts": each request takes a token from next();
// when its answer arrives, it counts only while isCurrent(token). A newer
// request, or invalidate(), makes every older token stale.

#include <QtGlobal>

class Generation {
public:
    quint64 next() { return ++m_current; }
    bool isCurrent(quint64 token) const { return token == m_current; }
    quint64 current() const { return m_current; }
    // Makes every token handed out so far stale.
    void invalidate() { ++m_current; }

private:
    quint64 m_current = 0;
};
