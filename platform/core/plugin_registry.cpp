/*
 * Keeps one shared service per type, with a display name, in a process-wide state guarded by one
 * mutex. A map answers lookups and a separate vector remembers the order of registration for the
 * list of names.
 */
#include "orvane/platform/plugin_registry.h"

#include <QMutex>
#include <QMutexLocker>

#include <unordered_map>
#include <vector>

namespace orvane::platform {

namespace {
struct Entry {
    std::shared_ptr<void> service;
    QString name;
};
// Both containers hold the same keys, each once; registeredNames() relies on it, as at() throws
// for a key missing from the map.
struct State {
    mutable QMutex mutex;
    std::unordered_map<std::type_index, Entry> services;
    std::vector<std::type_index> order;
};
State& state()
{
    static State s;
    return s;
}
} // namespace

PluginRegistry& PluginRegistry::instance()
{
    static PluginRegistry registry;
    return registry;
}

void PluginRegistry::put(std::type_index key, std::shared_ptr<void> service, const QString& name)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // A replaced service keeps its place: registering A, B and then A again lists A, B, with A's
    // new name.
    if (!s.services.count(key))
        s.order.push_back(key);
    s.services[key] = Entry{std::move(service), name};
}

std::shared_ptr<void> PluginRegistry::get(std::type_index key) const
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    auto it = s.services.find(key);
    // The caller gets its own share, so the service outlives a later remove() or clear() while it
    // is in use.
    return it == s.services.end() ? nullptr : it->second.service;
}

void PluginRegistry::remove(std::type_index key)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.services.erase(key);
    std::erase(s.order, key);
}

QStringList PluginRegistry::registeredNames() const
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    QStringList names;
    for (const auto& key : s.order)
        names << s.services.at(key).name;
    return names;
}

void PluginRegistry::clear()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.services.clear();
    s.order.clear();
}

} // namespace orvane::platform
