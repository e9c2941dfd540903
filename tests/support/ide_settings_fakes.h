/*
 * Saves and legacy clears go into a log that the test owns, and every load leaves a pending entry
 * there, so a load stays suspended until the test completes its entry.
 */
#pragma once
// A store for ControllerIdeSettings that records saves and hands out loads the
// test completes when it chooses.

#include "controller/ide_settings_controller/ide_settings_store.h"

#include "support/pending_result.h"

#include <QList>

#include <memory>
#include <vector>

struct IdeSettingsStoreLog {
    QList<IdeUserConfigModel> saves;
    int legacyClears = 0;
    // In call order. Each entry sits behind a unique_ptr because suspended waiters hold its
    // address, which must not move when the vector grows.
    std::vector<std::unique_ptr<PendingResult<std::optional<IdeUserConfigModel>>>> loads;
};

class FakeIdeSettingsStore final : public IdeSettingsStore {
public:
    explicit FakeIdeSettingsStore(IdeSettingsStoreLog& log)
        : m_log(log)
    {
    }
    QCoro::Task<std::optional<IdeUserConfigModel>> load() override
    {
        m_log.loads.push_back(std::make_unique<PendingResult<std::optional<IdeUserConfigModel>>>());
        return m_log.loads.back()->get();
    }
    QCoro::Task<void> save(IdeUserConfigModel model) override
    {
        m_log.saves.append(model);
        co_return;
    }
    void clearLegacyLocalKeys() override { ++m_log.legacyClears; }

private:
    // Held by reference, so the log must outlive the store.
    IdeSettingsStoreLog& m_log;
};
