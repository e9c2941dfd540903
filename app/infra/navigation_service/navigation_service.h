#pragma once
// The key of the application's one navigator, through which code that has no
// screen of its own (start-up routing, the close gate, the interaction blocker,
// the live maintenance gate) reaches the navigator. The root view attaches its
// navigator; the key lets go of it when the navigator is destroyed.

#include <QPointer>

class AppNavigator;
class QObject;

class NavigatorKey {
public:
    // The navigator, or none before the root view built it (or after it went away).
    AppNavigator* currentState() const;
    // The navigator's own object, the context of application-wide dialogs;
    // none while there is no navigator.
    QObject* currentContext() const;

    void attach(AppNavigator* navigator);
    // Only the attached navigator detaches itself.
    void detach(AppNavigator* navigator);

private:
    AppNavigator* m_navigator = nullptr;
    QPointer<QObject> m_object;
};

namespace NavigationService {
NavigatorKey& navigatorKey();
} // namespace NavigationService
