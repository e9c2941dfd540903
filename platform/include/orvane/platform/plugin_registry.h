#pragma once
// The seam between the library and what lies outside the system. The host (or a
// test) registers one implementation per platform interface; the library looks
// them up by interface type. Registration happens on the UI thread at start-up.

#include <QString>
#include <QStringList>

#include <memory>
#include <typeindex>
#include <typeinfo>

#include "orvane/platform/export.h"

namespace orvane::platform {

class ORVANE_PLATFORM_EXPORT PluginRegistry {
public:
    static PluginRegistry& instance();

    template <class Interface>
    void registerService(std::shared_ptr<Interface> service, const QString& name = {})
    {
        put(std::type_index(typeid(Interface)), std::static_pointer_cast<void>(service),
            name.isEmpty() ? QString::fromLatin1(typeid(Interface).name()) : name);
    }

    template <class Interface>
    std::shared_ptr<Interface> service() const
    {
        return std::static_pointer_cast<Interface>(get(std::type_index(typeid(Interface))));
    }

    template <class Interface>
    void unregisterService()
    {
        remove(std::type_index(typeid(Interface)));
    }

    // Names in the order of registration (the host's start-up order).
    QStringList registeredNames() const;
    void clear();

private:
    PluginRegistry() = default;
    void put(std::type_index key, std::shared_ptr<void> service, const QString& name);
    std::shared_ptr<void> get(std::type_index key) const;
    void remove(std::type_index key);
};

} // namespace orvane::platform
