#pragma once
// Least form of the device manager until the Flutter SDK's virtual devices
// can be listed, launched and created here: the dialog's frame with its
// title and subtitle, the "Devices" section with the hint for no virtual
// devices, and Close. It starts nothing but the Xcode check, so nothing in
// it can fail; with no managed Android SDK the hint asks for it first.

#include <QCoro/QCoroTask>

class OrvaneModalRoute;
class QWidget;

// The dialog for a window `windowHeight` high; it may take 72 % of it.
QWidget* buildDeviceManagerDialog(OrvaneModalRoute& route, double windowHeight);
// Opens the dialog over the context's window; completes when it closes.
QCoro::Task<void> showDeviceManagerDialog(QWidget* context);
