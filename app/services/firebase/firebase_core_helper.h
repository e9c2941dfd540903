#pragma once
// Initialises the backend's core with the cloud options. Stand-in until the
// backend core lands: the embedded backend needs no initialisation here, so
// it completes at once.

#include "services/firebase/firebase_options.h"

#include <QCoro/QCoroTask>

class FirebaseCoreHelper {
public:
    static QCoro::Task<void> initializeApp(FirebaseOptions options);

    FirebaseCoreHelper() = delete;
};
