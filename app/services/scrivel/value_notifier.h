#pragma once
// A value that tells its listeners when it changes. The editor control owns
// the ones its popups watch; the render box writes them.

#include <functional>
#include <map>
#include <utility>

template <typename T>
class ValueNotifier {
public:
    using Listener = std::function<void()>;

    explicit ValueNotifier(T initial = T{}) : m_value(std::move(initial)) {}
    ValueNotifier(const ValueNotifier&) = delete;
    ValueNotifier& operator=(const ValueNotifier&) = delete;

    const T& value() const { return m_value; }
    // Stores the value and notifies, unless it equals the current one.
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        notify();
    }
    int addListener(Listener listener)
    {
        const int id = ++m_nextId;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(int id) { m_listeners.erase(id); }
    void notify()
    {
        // A listener may remove itself (or others) while this runs.
        auto listeners = m_listeners;
        for (auto& [id, listener] : listeners) {
            if (m_listeners.count(id))
                listener();
        }
    }

private:
    T m_value;
    std::map<int, Listener> m_listeners;
    int m_nextId = 0;
};
