#pragma once
// A signed-in (or signed-out) user as the authentication plugin presents it to
// callable clients: a settable token, a counter of forced refreshes.

#include "orvane/platform/firebase/id_token_source.h"

#include <QString>

#include <stdexcept>

class TestIdTokenSource final : public orvane::platform::firebase::FirebaseIdTokenSource {
public:
    bool signedIn = false;
    QString token;
    bool refreshFails = false;
    int forcedRequests = 0;

    bool hasCurrentUser() const override { return signedIn; }
    QCoro::Task<QString> idToken(bool forceRefresh) override
    {
        if (forceRefresh) {
            ++forcedRequests;
            if (refreshFails)
                throw std::runtime_error("token refresh failed");
        }
        co_return QString(token); // a copy: g++ 12 moves members named in co_return
    }
};
