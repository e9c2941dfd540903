#include "controller/app_controllers/provider_container.h"

#include <QtGlobal>

#include <algorithm>

ProviderContainer::~ProviderContainer()
{
    // Newest first: a controller may use the ones created before it. Each one
    // leaves the index before it is destroyed.
    while (!m_instances.empty()) {
        auto entry = std::move(m_instances.back());
        m_instances.pop_back();
        m_byProvider.erase(entry.first);
    }
}

void* ProviderContainer::find(const void* provider) const
{
    const auto it = m_byProvider.find(provider);
    return it == m_byProvider.end() ? nullptr : it->second;
}

void ProviderContainer::store(const void* provider, Instance instance)
{
    m_byProvider.emplace(provider, instance.get());
    m_instances.emplace_back(provider, std::move(instance));
}

void ProviderContainer::beginCreating(const void* provider, const char* name)
{
    if (std::find(m_creating.begin(), m_creating.end(), provider) != m_creating.end())
        qFatal("ProviderContainer: the controller of %s reads its own provider while being created", name);
    m_creating.push_back(provider);
}

void ProviderContainer::endCreating(const void* provider)
{
    m_creating.erase(std::find(m_creating.begin(), m_creating.end(), provider));
}

ProviderContainer& appContainer()
{
    // Never destroyed: controllers live until the process ends.
    static ProviderContainer* container = new ProviderContainer();
    return *container;
}
