#pragma once
// The provider container: the only place controllers are created. Each provider
// gets one controller, made on its first read (watch or read, from anywhere) and
// returned on every later read; creation follows the order of first reads and
// nothing is created up front. A container destroys its controllers in reverse
// order of creation; the application's container is never destroyed.
//
// A controller that needs other features is made the way define() says: the
// application's wiring (controller/app_wiring) hands it the real
// implementations of its interfaces. One without a definition is made with its
// default constructor.
// UI thread only.

#include "controller/app_controllers/provider.h"

#include <QObject>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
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
        Instance created(nullptr, &destroy<T>);
        try {
            created = make(provider);
        } catch (...) {
            endCreating(&provider);
            throw;
        }
        T* controller = static_cast<T*>(created.get());
        endCreating(&provider);
        store(&provider, std::move(created));
        return *controller;
    }

    // How the provider's controller is made when it is first read; replaces an
    // earlier definition (a controller made already stays).
    template <class T, ProviderKind Kind>
    void define(const Provider<T, Kind>& provider, std::type_identity_t<std::function<std::unique_ptr<T>()>> make)
    {
        m_definitions[&provider] = [make = std::move(make)] {
            std::unique_ptr<T> made = make();
            return Instance(made.release(), &destroy<T>);
        };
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

    template <class T>
    static void destroy(void* controller)
    {
        delete static_cast<T*>(controller);
    }

    template <class T, ProviderKind Kind>
    Instance make(const Provider<T, Kind>& provider)
    {
        if (const auto definition = m_definitions.find(&provider); definition != m_definitions.end())
            return definition->second();
        if constexpr (std::is_default_constructible_v<T>)
            return Instance(new T(), &destroy<T>);
        else
            throw std::logic_error(std::string(provider.name()) + " is read before its way of making is defined"
                                                                 " (AppWiring::install)");
    }

    void* find(const void* provider) const;
    void store(const void* provider, Instance instance);
    // Refuses a provider whose controller reads it back while being created.
    void beginCreating(const void* provider, const char* name);
    void endCreating(const void* provider);

    std::unordered_map<const void*, std::function<Instance()>> m_definitions;
    std::unordered_map<const void*, void*> m_byProvider;
    std::vector<std::pair<const void*, Instance>> m_instances;  // in order of creation
    std::vector<const void*> m_creating;
};

// The application's container: created when first touched, never replaced or
// destroyed.
ProviderContainer& appContainer();
