#pragma once
// Initialises the backend's core with the cloud options. The host registers
// the backend's plugins (the embedded backend, or the cloud clients of a
// configured deployment) before it starts the library, so nothing is left to
// initialise here and it completes at once.

#include "services/firebase/firebase_options.h"

#include <QCoro/QCoroTask>

class FirebaseCoreHelper {
public:
    static QCoro::Task<void> initializeApp(FirebaseOptions options);

    FirebaseCoreHelper() = delete;
};
