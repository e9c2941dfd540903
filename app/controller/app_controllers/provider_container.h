#pragma once
// The provider container: the only place controllers are created. Each provider
// gets one controller, made on its first read (watch or read, from anywhere) and
// returned on every later read; creation follows the order of first reads and
// nothing is created up front. A container destroys its controllers in reverse
// order of creation; the application's container is never destroyed.
// UI thread only.

#include "controller/app_controllers/provider.h"

#include <QObject>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class ProviderContainer {
public:
    ProviderContainer() = default;
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The provider's controller, created now if this is the first read.
    template <class T, ProviderKind Kind>
    T& read(const Provider<T, Kind>& provider)
    {
        if (void* existing = find(&provider))
            return *static_cast<T*>(existing);
        beginCreating(&provider, provider.name());
        std::unique_ptr<T> created;
        try {
            created = std::make_unique<T>();
        } catch (...) {
            endCreating(&provider);
            throw;
        }
        T* controller = created.get();
        endCreating(&provider);
        store(&provider, Instance(created.release(), [](void* p) { delete static_cast<T*>(p); }));
        return *controller;
    }

    // Reads the provider and, for a change-notifier provider, calls `onChanged`
    // each time its controller notifies, until `context` is destroyed. A value
    // provider is read without subscribing.
    template <class T, ProviderKind Kind>
    T& watch(const Provider<T, Kind>& provider, const QObject* context, std::function<void()> onChanged)
    {
        T& controller = read(provider);
        if constexpr (Kind == ProviderKind::changeNotifier)
            QObject::connect(&controller, &T::changed, context, std::move(onChanged));
        return controller;
    }

    // Whether the provider's controller exists yet.
    template <class T, ProviderKind Kind>
    bool isCreated(const Provider<T, Kind>& provider) const
    {
        return find(&provider) != nullptr;
    }

private:
    using Instance = std::unique_ptr<void, void (*)(void*)>;

    void* find(const void* provider) const;
    void store(const void* provider, Instance instance);
    // Refuses a provider whose controller reads it back while being created.
    void beginCreating(const void* provider, const char* name);
    void endCreating(const void* provider);

    std::unordered_map<const void*, void*> m_byProvider;
    std::vector<std::pair<const void*, Instance>> m_instances;  // in order of creation
    std::vector<const void*> m_creating;
};

// The application's container: created when first touched, never replaced or
// destroyed.
ProviderContainer& appContainer();
