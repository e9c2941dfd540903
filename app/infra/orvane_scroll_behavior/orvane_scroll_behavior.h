#pragma once
// What every scrollable area gets around it. Three behaviours:
//  - OrvaneScrollBehavior, the application's: vertical areas get a guarded
//    scrollbar and a 36-px edge fade; horizontal areas get neither (their
//    scroll bar is hidden).
//  - OrvaneLocalScrollbarScrollBehavior, for screens that place their own
//    scrollbars: only the fade on vertical areas (when `edgeFade` is set); the
//    scroll bars stay as the screen set them.
//  - OrvanePlainScrollBehavior: nothing added; its `forDialogs` form also
//    switches the scroll bars off, so dialog bodies show none.
// Scrolling itself (wheel, drag, keys) is the toolkit's under all three.

#include <Qt>

#include <QMetaType>

enum class ScrollbarPolicy {
    Guarded,   // shown only while a single measured position can carry it
    Hidden,    // switched off
    Untouched, // left as the area's owner set it
};

struct ScrollDecoration {
    ScrollbarPolicy scrollbar = ScrollbarPolicy::Untouched;
    bool edgeFade = false;
    double fadeExtent = 0.0;
    bool overscrollIndicator = true;
    bool operator==(const ScrollDecoration&) const = default;
};

class ScrollBehavior {
public:
    enum class Kind { Application, LocalScrollbar, Plain };

    static constexpr double fadeExtent = 36.0;

    // The application's behaviour (also what an empty QVariant holds).
    ScrollBehavior() = default;

    Kind kind() const { return m_kind; }
    bool edgeFade() const { return m_edgeFade; }
    bool scrollbars() const { return m_scrollbars; }
    bool overscrollIndicator() const { return m_overscroll; }

    ScrollDecoration decorationFor(Qt::Orientation axis) const;
    bool operator==(const ScrollBehavior&) const = default;

protected:
    ScrollBehavior(Kind kind, bool edgeFade, bool scrollbars, bool overscroll)
        : m_kind(kind), m_edgeFade(edgeFade), m_scrollbars(scrollbars), m_overscroll(overscroll)
    {
    }

private:
    Kind m_kind = Kind::Application;
    bool m_edgeFade = true;
    bool m_scrollbars = true;
    bool m_overscroll = true;
};

class OrvaneScrollBehavior : public ScrollBehavior {
public:
    OrvaneScrollBehavior() : ScrollBehavior(Kind::Application, true, true, true) {}
};

class OrvaneLocalScrollbarScrollBehavior : public ScrollBehavior {
public:
    explicit OrvaneLocalScrollbarScrollBehavior(bool edgeFade)
        : ScrollBehavior(Kind::LocalScrollbar, edgeFade, true, true)
    {
    }
};

class OrvanePlainScrollBehavior : public ScrollBehavior {
public:
    OrvanePlainScrollBehavior() : ScrollBehavior(Kind::Plain, false, true, true) {}
    // Scroll bars and the overscroll indicator switched off.
    static ScrollBehavior forDialogs();

private:
    OrvanePlainScrollBehavior(bool scrollbars, bool overscroll)
        : ScrollBehavior(Kind::Plain, false, scrollbars, overscroll)
    {
    }
};

Q_DECLARE_METATYPE(ScrollBehavior)
