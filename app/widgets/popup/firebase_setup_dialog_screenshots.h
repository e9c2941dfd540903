#pragma once
// The Connect Firebase dialog's screenshot views: a signed-in account with
// two projects, so the picker shows; or a sign-in waiting for the browser.

#include "widgets/popup/firebase_setup_dialog_neighbours.h"

#include <memory>

class QWidget;

// Signed in (or not), with two projects on the account; nothing runs.
std::shared_ptr<FirebaseSetupDialogNeighbours> screenshotFirebaseSetupDialogNeighbours(bool signedIn = true);
// Routes "firebase-setup-dialog" and "firebase-setup-dialog-sign-in".
QWidget* buildFirebaseSetupDialogScreenshot(const QString& name);
