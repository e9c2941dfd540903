#pragma once
// The local backend's release endpoint:
//   publish-app-release  staff only (role admin or superAdmin). Takes the
//                        version, the changelog title and body, and the file
//                        store path of the desktop installer ("macStoragePath")
//                        and/or of the Windows one, each below
//                        "AppReleases/library/" or "AppReleases/staging/" and
//                        without "..". It reads each installer, and writes into
//                        the remote configuration the required version, the
//                        installer's download address and (desktop) its
//                        SHA-256 digest, so every installation updates to it;
//                        it adds the changelog entry of the version to
//                        "Product/roadmap/changelog". Replies {"version": ...}.

#include "firebase/functions/handlers/endpoint_context.h"

#include <memory>

namespace orvane::platform::firebase {

class CallableEndpointServer;
class LocalRemoteConfig;

void installAppReleaseHandlers(CallableEndpointServer& server, const EndpointContext& context,
                               std::shared_ptr<LocalRemoteConfig> remoteConfig);

} // namespace orvane::platform::firebase
