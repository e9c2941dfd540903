#pragma once
// The profile menu's neighbours in the running application: the account
// controller, the navigator, the dashboard's loaded projects and the system's
// browser.

#include <memory>

class ProfileMenuNeighbours;

std::shared_ptr<ProfileMenuNeighbours> applicationProfileMenuNeighbours();
