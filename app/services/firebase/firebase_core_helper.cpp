// Initialises the backend's core with the cloud options.
#include "services/firebase/firebase_core_helper.h"

QCoro::Task<void> FirebaseCoreHelper::initializeApp(FirebaseOptions)
{
    co_return;
}
