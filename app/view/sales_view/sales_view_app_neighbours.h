#pragma once
// The running application's signed-in user for the sales screens and the user
// administration: the account controller's document, and its changes.

class QObject;
class SalesSignedInUser;

namespace SalesViewAppNeighbours {
// Owned by `owner`.
SalesSignedInUser* signedInUser(QObject* owner);
} // namespace SalesViewAppNeighbours
