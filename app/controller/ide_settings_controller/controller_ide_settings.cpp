/*
 * Holds the IDE settings in memory, answers from them at once and passes changes on to the store.
 * Construction starts a load whose result goes through applyConfig, which signals but does not
 * write back. Setters follow one path: drop a change that alters nothing, set the field, call
 * persist, then signal. persist also raises m_localRevision, by which a running load learns that
 * its result is out of date. dispose starts the last pending write and ends all later ones.
 */
#include "controller/ide_settings_controller/controller_ide_settings.h"

#include "controller/ide_settings_controller/ide_settings_store.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/code_editor_theme_palette.h"

#include <QPointer>
#include <QtGlobal>

#include <cmath>

ControllerIdeSettings::ControllerIdeSettings()
    : ControllerIdeSettings(applicationIdeSettingsStore())
{
}

ControllerIdeSettings::ControllerIdeSettings(std::unique_ptr<IdeSettingsStore> store)
    : m_store(std::move(store))
{
    m_store->clearLegacyLocalKeys();
    // The load runs on its own; until it ends, the getters answer with the defaults.
    GuardedScope::start(hydrateFromServer());
}

ControllerIdeSettings::~ControllerIdeSettings()
{
    dispose();
}

QCoro::Task<void> ControllerIdeSettings::hydrateFromServer()
{
    if (m_disposed)
        co_return;
    // If the revision is 3 here and a setter makes it 4 during the load, the two differ afterwards
    // and the loaded record is dropped whole.
    const quint64 startedAt = m_localRevision;
    // The controller can be destroyed during the wait, so after it `self` must be tested before
    // any member is read.
    QPointer<ControllerIdeSettings> self(this);
    auto load = m_store->load();
    const std::optional<IdeUserConfigModel> config = co_await load;
    // A local change made while the load ran is newer than what it read.
    if (!self || self->m_disposed || !config || self->m_localRevision != startedAt)
        co_return;
    self->applyConfig(*config);
}

void ControllerIdeSettings::dispose()
{
    if (m_disposed)
        return;
    // Set before saving, so the destructor's call after an explicit dispose() does nothing and
    // persist() starts no further write.
    m_disposed = true;
    if (writePending()) {
        m_writeTimer->stop();
        // The save is started but not awaited; it receives the model by value and so needs nothing
        // from this object's fields.
        GuardedScope::start(m_store->save(toConfigModel()));
    }
}

bool ControllerIdeSettings::writePending() const
{
    return m_writeTimer && m_writeTimer->isActive();
}

void ControllerIdeSettings::applyConfig(const IdeUserConfigModel& config)
{
    // However many fields differ, listeners get one signal, and none when the record equals the
    // current state.
    bool any = false;
    if (config.codeEditorThemeId != m_themeId) {
        m_themeId = config.codeEditorThemeId;
        any = true;
    }
    if (config.cloudAutoSaveEnabled != m_cloudAutoSaveEnabled) {
        m_cloudAutoSaveEnabled = config.cloudAutoSaveEnabled;
        any = true;
    }
    // Heights less than 0.5 apart count as equal, as in setBottomPanelHeight.
    if (std::abs(config.bottomPanelHeight - m_bottomPanelHeight) >= 0.5) {
        m_bottomPanelHeight = config.bottomPanelHeight;
        any = true;
    }
    if (std::abs(config.previewConsoleHeight - m_previewConsoleHeight) >= 0.5) {
        m_previewConsoleHeight = config.previewConsoleHeight;
        any = true;
    }
    if (config.layoutOrder != m_layoutOrder) {
        m_layoutOrder = config.layoutOrder;
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

IdeUserConfigModel ControllerIdeSettings::toConfigModel() const
{
    IdeUserConfigModel model;
    model.codeEditorThemeId = m_themeId;
    model.cloudAutoSaveEnabled = m_cloudAutoSaveEnabled;
    model.bottomPanelHeight = m_bottomPanelHeight;
    model.previewConsoleHeight = m_previewConsoleHeight;
    model.layoutOrder = m_layoutOrder;
    return model;
}

void ControllerIdeSettings::persist(bool immediate)
{
    // Counted even after disposal and before any write, so a load in progress cannot undo the
    // change.
    markLocalChange();
    if (m_disposed)
        return;
    // Each write carries the whole model, so an immediate save also covers the changes the stopped
    // timer was waiting to write.
    if (m_writeTimer)
        m_writeTimer->stop();
    if (immediate) {
        GuardedScope::start(m_store->save(toConfigModel()));
        return;
    }
    if (!m_writeTimer)
        m_writeTimer = AppClock::instance().createTimer();
    // The model is built when the timer fires, not now, and so holds the latest value of every
    // stored field.
    m_writeTimer->start(writeDelay, /*periodic=*/false, [this] { GuardedScope::start(m_store->save(toConfigModel())); });
}

void ControllerIdeSettings::notifyDeferred()
{
    if (m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    // The flag falls before the signal, so a listener that changes the theme again gets another
    // notification posted.
    GuardedScope::post(this, [this] {
        m_notifyScheduled = false;
        Q_EMIT changed();
    });
}

QList<IdeLayoutZoneId> ControllerIdeSettings::normalizedOrder(const QList<IdeLayoutZoneId>& order)
{
    // The round trip through storage ids applies the same repair to a caller's order as to a
    // stored one.
    return IdeLayoutZoneIds::orderFromStorage(IdeLayoutZoneIds::toStorageIds(order));
}

QList<IdeSidePanelId> ControllerIdeSettings::sidePanelOrder() const
{
    return IdeSidePanelIds::fromLayoutOrder(m_layoutOrder);
}

bool ControllerIdeSettings::explorerOnLeft() const
{
    // In the order explorer, editor, ai the positions are 0, 1 and 2: explorer is left of the
    // editor, ai is not.
    return m_layoutOrder.indexOf(IdeLayoutZoneId::explorer) < m_layoutOrder.indexOf(IdeLayoutZoneId::editor);
}

bool ControllerIdeSettings::aiPanelOnLeft() const
{
    return m_layoutOrder.indexOf(IdeLayoutZoneId::ai) < m_layoutOrder.indexOf(IdeLayoutZoneId::editor);
}

void ControllerIdeSettings::setLayoutOrder(const QList<IdeLayoutZoneId>& order)
{
    // Normalised before comparing, so an order that differs only by repeats or missing zones may
    // turn out to be no change.
    const QList<IdeLayoutZoneId> next = normalizedOrder(order);
    if (next == m_layoutOrder)
        return;
    m_layoutOrder = next;
    persist();
    Q_EMIT changed();
}

void ControllerIdeSettings::swapLayoutSlots(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= m_layoutOrder.size() || b >= m_layoutOrder.size())
        return;
    QList<IdeLayoutZoneId> next = m_layoutOrder;
    next.swapItemsAt(a, b);
    setLayoutOrder(next);
}

void ControllerIdeSettings::moveSidePanel(IdeSidePanelId panel, bool onLeft)
{
    QList<IdeSidePanelId> sides = sidePanelOrder();
    // Moving ai to the left in [explorer, ai] removes it and puts it in front, giving [ai,
    // explorer].
    if (onLeft ? sides.first() != panel : sides.value(1) != panel) {
        sides.removeOne(panel);
        if (onLeft)
            sides.prepend(panel);
        else
            sides.append(panel);
    }
    // Runs even when the panels already stood right, since the editor's place may still differ;
    // setLayoutOrder ignores an unchanged result.
    setLayoutOrder(IdeLayoutZoneIds::fromSidePanelOrder(sides));
}

void ControllerIdeSettings::setExplorerOnLeft(bool onLeft)
{
    moveSidePanel(IdeSidePanelId::explorer, onLeft);
}

void ControllerIdeSettings::setAiPanelOnLeft(bool onLeft)
{
    moveSidePanel(IdeSidePanelId::ai, onLeft);
}

void ControllerIdeSettings::setBottomPanelHeight(double height)
{
    // A request for 50 becomes 120 and one for 2000 becomes 1200, before the comparison with the
    // current height.
    const double clamped = qBound(minBottomPanelHeight, height, maxBottomPanelHeight);
    if (std::abs(clamped - m_bottomPanelHeight) < 0.5)
        return;
    m_bottomPanelHeight = clamped;
    persist();
    Q_EMIT changed();
}

double ControllerIdeSettings::clampBottomPanelHeight(double height, double availableHeight)
{
    // The window's minimum height keeps the upper bound above the lower one;
    // a smaller view still gets the lower bound rather than an inverted range.
    const double upper = qMax(minBottomPanelHeight, availableHeight * 0.55);
    // With 1000 available the upper bound is 550, so 700 gives 550. With 200 available, 110 is
    // raised to 120 and every height gives 120.
    return qBound(minBottomPanelHeight, height, upper);
}

const CodeEditorThemePalette& ControllerIdeSettings::codeEditorPalette() const
{
    return CodeEditorThemes::byId(m_themeId);
}

void ControllerIdeSettings::setCodeEditorTheme(CodeEditorThemeId id)
{
    if (id == m_themeId)
        return;
    m_themeId = id;
    persist();
    notifyDeferred();
}

void ControllerIdeSettings::setCloudAutoSaveEnabled(bool enabled)
{
    if (enabled == m_cloudAutoSaveEnabled)
        return;
    m_cloudAutoSaveEnabled = enabled;
    // Skips the delay; a pending write of other settings goes out with this one.
    persist(/*immediate=*/true);
    Q_EMIT changed();
}

void ControllerIdeSettings::setFormatOnSaveEnabled(bool enabled)
{
    if (enabled == m_formatOnSaveEnabled)
        return;
    // No persist(): toConfigModel does not carry this flag, so there is nothing to write.
    m_formatOnSaveEnabled = enabled;
    Q_EMIT changed();
}
