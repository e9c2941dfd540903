#pragma once
// Firebase for user projects. Stand-in until the project link is built: there
// is no link document yet, so a project counts as connected when its own
// files carry the Firebase options (`lib/firebase_options.dart`, which the
// FlutterFire set-up writes).

#include <QString>

#include <QCoro/QCoroTask>

class FirebaseProjectSetupHelper {
public:
    // The options file, relative to the project folder.
    static inline const QString optionsFile = QStringLiteral("lib/firebase_options.dart");

    // Whether the project is connected to Firebase; `projectRoot` is its
    // folder on this computer (empty when it has none).
    static QCoro::Task<bool> isFirebaseConnected(QString projectId, QString projectRoot);
    FirebaseProjectSetupHelper() = delete;
};


