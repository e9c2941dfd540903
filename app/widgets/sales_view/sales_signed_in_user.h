#pragma once
// The signed-in user's document as the account controller holds it, for the
// sales screens and the user administration; `changed` whenever it changes.

#include "model/account/user_model.h"

#include <QObject>

#include <optional>

class SalesSignedInUser : public QObject {
    Q_OBJECT
public:
    virtual std::optional<UserModel> user() const = 0;

Q_SIGNALS:
    void changed();
};
