#include "infra/app_lifecycle/after_first_screen.h"

#include <utility>
#include <vector>

namespace AfterFirstScreen {

namespace {

struct Left {
    bool begun = false;
    std::vector<std::function<void()>> work;
};

Left& left()
{
    static Left state;
    return state;
}

} // namespace

void leave(std::function<void()> work)
{
    if (!work)
        return;
    if (left().begun) {
        work();
        return;
    }
    left().work.push_back(std::move(work));
}

void begin()
{
    Left& state = left();
    if (state.begun)
        return;
    state.begun = true;
    // A piece of work may leave more: it runs at once, as begun.
    std::vector<std::function<void()>> due = std::exchange(state.work, {});
    for (std::function<void()>& work : due)
        work();
}

bool hasBegun()
{
    return left().begun;
}

void resetForTesting()
{
    left() = Left{};
}

} // namespace AfterFirstScreen
