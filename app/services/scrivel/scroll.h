#pragma once
// The editor's two scroll axes. A ScrivelScrollController holds the scroll
// positions attached to it (normally one, briefly none or two); every editor
// read goes through ScrivelScrollControllerX, which answers 0 when no
// position is attached instead of failing. The bars and the viewport that
// show these are widgets (widgets/scrivel/scroll_view.h).

#include <QObject>
#include <QPointer>



class ScrivelScrollPosition : public QObject {
    Q_OBJECT
public:
    double pixels() const { return m_pixels; }
    double maxScrollExtent() const { return m_maxScrollExtent; }
    double viewportDimension() const { return m_viewportDimension; }
    // The viewport tells the position its size and how far it may go; the
    // pixels are clamped into the new range.
    void applyDimensions(double viewportDimension, double maxScrollExtent);
    // Moves to the offset clamped to 0 up to the maximum extent.
    void jumpTo(double pixels);

Q_SIGNALS:
    void changed();

private:
    double m_pixels = 0;
    double m_maxScrollExtent = 0;
    double m_viewportDimension = 0;
};

class ScrivelScrollController : public QObject {
    Q_OBJECT
public:
    void attach(ScrivelScrollPosition* position);
    void detach(ScrivelScrollPosition* position);
    const QList<QPointer<ScrivelScrollPosition>>& positions() const { return m_positions; }
    ScrivelScrollPosition* firstPosition() const;

Q_SIGNALS:
    // A position moved or its dimensions changed.
    void scrolled();

private:
    QList<QPointer<ScrivelScrollPosition>> m_positions;
};

namespace ScrivelScrollControllerX {
double scrivPixels(const ScrivelScrollController& controller);
double scrivMaxScrollExtent(const ScrivelScrollController& controller);
double scrivViewportDimension(const ScrivelScrollController& controller);
bool scrivHasSingleClient(const ScrivelScrollController& controller);
} // namespace ScrivelScrollControllerX
