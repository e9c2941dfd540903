#pragma once
// "Is the owner still here?" after an await, for an owner that is no QObject
// or whose destructor can resume a wait (a plain QObject takes
// `QPointer self(this)`). The owner holds one guard; a coroutine or a callback
// takes a token before its first await and returns when the token is gone
// after each one. Tokens may outlive the guard.
//
// The guard falls when it is destroyed, so the members declared before it
// are still there for a wait it lets on. An owner whose destructor cancels,
// closes or destroys what a wait is on calls end() first in its destructor,
// so a wait resumed there never runs on members being torn down. UI thread
// only.

#include <memory>

class LifetimeGuard {
public:
    class Token {
    public:
        Token() = default;
        bool alive() const { return m_alive && *m_alive; }
        explicit operator bool() const { return alive(); }

    private:
        friend class LifetimeGuard;
        explicit Token(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
        std::shared_ptr<const bool> m_alive;
    };

    LifetimeGuard() = default;
    ~LifetimeGuard() { end(); }
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    Token token() const { return Token(m_alive); }
    // Every token handed out so far, and every later one, is gone.
    void end() { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
