#pragma once
// The program's neighbours of the device manager: the Flutter SDK's virtual
// devices, the managed Android SDK and its installer, and Xcode.

#include "widgets/preview/device_manager_neighbours.h"

DeviceManagerNeighbours appDeviceManagerNeighbours();
