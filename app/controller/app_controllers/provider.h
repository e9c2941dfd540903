#pragma once
// A provider: a global, immutable handle to one long-lived controller. It only
// names its controller type; the container creates the controller (as the
// application's wiring defines, else with its default constructor) the first
// time anybody reads the provider, and keeps it for the life of the container.
//
// Two kinds:
// - ChangeNotifierProvider<T>: T is a QObject with a changed() signal; watching
//   it calls back whenever the controller notifies.
// - ValueProvider<T>: a plain value; watching it never subscribes.
//
// The controller type may be incomplete where the provider is defined; it must
// be complete where the provider is read.

enum class ProviderKind { changeNotifier, value };

template <class T, ProviderKind Kind = ProviderKind::changeNotifier>
class Provider {
public:
    using Controller = T;
    static constexpr ProviderKind kind = Kind;

    explicit constexpr Provider(const char* name) : m_name(name) {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // For diagnostics.
    constexpr const char* name() const { return m_name; }

private:
    const char* m_name;
};

template <class T>
using ChangeNotifierProvider = Provider<T, ProviderKind::changeNotifier>;
template <class T>
using ValueProvider = Provider<T, ProviderKind::value>;
