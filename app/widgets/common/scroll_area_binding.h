#pragma once
// Follows one scroll bar of a scroll area for a decoration of that area (the
// edge fade, the safe scrollbar): it hands the bar's value and range changes to
// the decoration, and when the area replaces the bar (or, if asked, its
// viewport) it tells the decoration to bind again once the replacement has
// finished (an area deletes the old one while it installs the new). Unbinding,
// or the owner's end, drops every connection.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScrollBar>

#include <functional>

class QAbstractScrollArea;

class ScrollAreaBinding {
public:
    struct Hooks {
        std::function<void()> valueChanged;
        std::function<void()> rangeChanged;
        // Queued on the owner after the bar (or the followed viewport) is gone.
        std::function<void()> replaced;
        bool followViewport = false;
    };

    explicit ScrollAreaBinding(QObject* owner) : m_owner(owner) {}
    ~ScrollAreaBinding() { unbind(); }
    ScrollAreaBinding(const ScrollAreaBinding&) = delete;
    ScrollAreaBinding& operator=(const ScrollAreaBinding&) = delete;

    // Binds to `area`'s bar on `axis` (none without an area) and answers it.
    QScrollBar* bind(QAbstractScrollArea* area, Qt::Orientation axis, const Hooks& hooks);
    void unbind();
    QScrollBar* bar() const { return m_bar; }

private:
    QObject* m_owner;
    QPointer<QScrollBar> m_bar;
    QList<QMetaObject::Connection> m_connections;
};
