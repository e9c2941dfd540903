/*
 * Holds the one user side shared by the whole program. It starts as a silent side, and installing
 * null puts a silent one back, so installed() never returns null and callers need no check.
 */
#include "controller/ai_assistant_controller/turn/ai_firebase_user_side.h"

namespace {

class NoFirebaseUserSide final : public AiFirebaseUserSide {
public:
    void showSnackBar(const QString&) override {}
    QCoro::Task<bool> showConnectDialog(ProjectModel) override { co_return false; }
};

std::shared_ptr<AiFirebaseUserSide>& current()
{
    static std::shared_ptr<AiFirebaseUserSide> side = std::make_shared<NoFirebaseUserSide>();
    return side;
}

} // namespace

std::shared_ptr<AiFirebaseUserSide> AiFirebaseUserSide::installed()
{
    return current();
}

void AiFirebaseUserSide::install(std::shared_ptr<AiFirebaseUserSide> side)
{
    current() = side ? std::move(side) : std::make_shared<NoFirebaseUserSide>();
}
