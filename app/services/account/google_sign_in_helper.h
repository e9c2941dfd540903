#pragma once
// The Google sign-in plug-in, as the account controller uses it. The plug-in is
// the GoogleSignInPlatform registered by the host: with the embedded backend a
// local account chooser, in a cloud deployment the OAuth flow (initialised
// with the OAuth client id and the server client id, both settings).
//
// The first ensureInitialized() starts the plug-in's initialisation and keeps
// it; every later call waits for that same initialisation.

#include "orvane/platform/google_sign_in.h"

#include <QCoro/QCoroTask>

#include <memory>

class QObject;

class GoogleSignInHelper {
public:
    // Whether this platform has the plug-in: Android, iOS and macOS natively,
    // and Linux, where the embedded backend's account chooser stands in for it.
    static bool isNativePluginAvailable();

    // Initialises the plug-in once where it is available; elsewhere, and when no
    // plug-in is registered, completes at once. A failed initialisation is
    // raised to every caller.
    QCoro::Task<void> ensureInitialized();
    // ensureInitialized, then the interactive choice of an account. Throws
    // GoogleSignInException (unavailable when no plug-in is registered).
    QCoro::Task<orvane::platform::GoogleSignInAccount> authenticate(QObject* context);
    // Signs the plug-in out where it is available; never fails.
    QCoro::Task<void> signOutSilently();

    GoogleSignInHelper();
    ~GoogleSignInHelper();
    GoogleSignInHelper(const GoogleSignInHelper&) = delete;
    GoogleSignInHelper& operator=(const GoogleSignInHelper&) = delete;

    // Forgets the kept initialisation (tests).
    void reset();

    // The kept initialisation (defined in the .cpp).
    struct Initialization;

private:
    std::shared_ptr<Initialization> m_initialization;
};
