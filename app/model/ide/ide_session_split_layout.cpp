/*
 * Computes the widths of the two panes of a split from the row's width, the window's width and the
 * panel widths that splits share. IdeSessionSplitLayout holds the shared widths and their limits;
 * IdeTwoPaneSplitGeometry holds one split's leading width and collapse state and calls into it. A
 * layout pass rescales, sets limits, resolves the shared width, applies pane minimums and then
 * derives the drawn widths; later steps read what earlier ones wrote. A drag uses the last pass's
 * limits and stores its result in the shared widths, where the next pass finds it. The layout
 * object must outlive each geometry that refers to it.
 */
#include "model/ide/ide_session_split_layout.h"

#include <algorithm>
#include <utility>

using namespace IdeSplitConstants;

QString toText(IdeSessionSplitRole role)
{
    // Indexed by the enumerator's value, so the names must stand in the order of
    // IdeSessionSplitRole; an enumerator added there without a name here would read past the end.
    static const char* const names[] = {"explorerEditor", "editorAssistant", "explorerAi",
                                        "aiExplorer",     "editorTrailing",  "editorLeading"};
    return QStringLiteral("IdeSessionSplitRole.") + QLatin1String(names[int(role)]);
}

QString toText(IdeSplitResizePolicy policy)
{
    // Any policy other than symmetric prints as flexLeading, so a third enumerator would need its
    // own branch.
    return QStringLiteral("IdeSplitResizePolicy.")
           + (policy == IdeSplitResizePolicy::symmetric ? QStringLiteral("symmetric") : QStringLiteral("flexLeading"));
}

QString toText(IdeSplitLeadingMinMode)
{
    // The mode is not looked at because the enum has a single value.
    return QStringLiteral("IdeSplitLeadingMinMode.standard");
}

// Used where the minimums may cross, since std::clamp has undefined behaviour when lo is above hi.
// For example safeClamp(5, 20, 10) gives 10.
double safeClamp(double x, double lo, double hi)
{
    if (lo > hi)
        return hi;
    return std::min(std::max(x, lo), hi);
}

double IdeShellTokens::splitPanelDefaultSize(double fraction, double min, double windowWidth, double reserved,
                                             double available)
{
    // The inner max keeps the upper bound at min or above, so a crowded row yields min. With
    // fraction 0.3, min 250, window 1000, reserved 466 and available 990, the result is 300, below
    // the cap of 524.
    return safeClamp(fraction * windowWidth, min, std::max(available - reserved, min));
}

double SplitLimits::clampLeadingForDrag(double x) const
{
    // The trailing pane's minimum limits the leading pane only while the leading minimum still
    // fits. Available 990 with minimums 200 and 250 gives an upper bound of 740; available 400
    // gives 150, lifted to 200, so the handle cannot move.
    const double upper = safeClamp(availableWidth - trailingMin, leadingMin, availableWidth);
    return safeClamp(x, leadingMin, upper);
}

SplitLimits IdeSymmetricSplitHelper::limitsFor(bool leadingCollapsed, bool gapShown, double totalWidth,
                                               double windowWidth, std::optional<double> leadingMinOverride,
                                               std::optional<double> trailingMinOverride)
{
    SplitLimits limits;
    limits.totalWidth = totalWidth;
    limits.leadingMin = leadingMinOverride.value_or(explorerShare * windowWidth);
    limits.trailingMin = trailingMinOverride.value_or(editorShare * windowWidth);
    // Three cases: both panes open reserve the gap, a collapsed leading pane reserves nothing, and
    // a collapsed trailing pane reserves the panel margin. A row of 1000 thus has 990, 1000 or 994
    // available.
    const double reserved = gapShown ? gap : (leadingCollapsed ? 0.0 : panelMargin);
    limits.availableWidth = totalWidth - reserved;
    return limits;
}

// --- shared widths -----------------------------------------------------------

double IdeSessionSplitLayout::sidePanelsBundleMin(IdeSplitBundleFlags flags, double W) const
{
    const bool explorerShown = !flags.explorerCollapsed;
    const bool aiShown = !flags.aiPanelCollapsed;
    // In a window of 1000 with both panels shown this is 6 + 200 + 10 + 250 = 466; with both
    // collapsed only the margin of 6 remains.
    return panelMargin + (explorerShown ? explorerShare * W : 0.0) + (explorerShown && aiShown ? gap : 0.0)
           + (aiShown ? aiShare * W : 0.0);
}

// Settles the explorer first and gives the assistant what is left, storing both in the shared
// widths, a collapsed panel as 0. With W 1000, A 990 and nothing stored, the room beside the
// editor is 790, the explorer gets 200 and the assistant 250.
double IdeSessionSplitLayout::resolveSidePanelsBundleWidth(IdeSplitBundleFlags flags, double W, double A)
{
    const bool explorerShown = !flags.explorerCollapsed;
    const bool aiShown = !flags.aiPanelCollapsed;
    const double room = A - editorShare * W;
    double explorer = 0.0;
    if (explorerShown) {
        explorer = safeClamp(explorerWidth.value_or(explorerShare * W), explorerShare * W, room);
        explorerWidth = explorer;
    } else {
        explorerWidth = 0.0;
    }
    double ai = 0.0;
    if (!aiShown) {
        aiPanelWidth = 0.0;
    } else {
        // The assistant may grow into whatever the explorer and the gap leave, here 790 - 200 - 10
        // = 580, but the bound does not sink below its own minimum unless the room itself does.
        const double upper = safeClamp(room - explorer - (explorerShown ? gap : 0.0), aiShare * W, room);
        ai = safeClamp(aiPanelWidth.value_or(aiShare * W), aiShare * W, upper);
        aiPanelWidth = ai;
    }
    const double bundle = explorer + (explorer > 0 && aiShown ? gap : 0.0) + (aiShown ? ai : 0.0);
    // The sum has no panel margin while sidePanelsBundleMin counts one, so the lower bound can
    // lift it: 200 + 10 + 250 = 460 becomes 466.
    return safeClamp(bundle, sidePanelsBundleMin(flags, W), room);
}

// With both panels shown the explorer keeps its width and the assistant absorbs the change. In a
// window of 1000 with an explorer of 200, a bundle of 600 leaves the assistant 390, while a bundle
// of 400 would leave 190 and is raised to 250.
void IdeSessionSplitLayout::setSidePanelsBundleWidth(IdeSplitBundleFlags flags, double bundleWidth, double W)
{
    const bool explorerShown = !flags.explorerCollapsed;
    double explorer = 0.0;
    if (!explorerShown) {
        explorerWidth = 0.0;
    } else {
        if (!explorerWidth)
            explorerWidth = explorerShare * W;
        explorer = *explorerWidth;
    }
    if (flags.aiPanelCollapsed)
        aiPanelWidth = 0.0;
    else
        aiPanelWidth = safeClamp(bundleWidth - explorer - (explorerShown ? gap : 0.0), aiShare * W, bundleWidth);
}

// Least width of the explorer and editor taken together. It follows the explorer's current width,
// so a wider explorer pushes the minimum up: W 1000 and A 990 give 416 for an explorer of 200 and
// 516 for one of 300.
double IdeSessionSplitLayout::workspaceMinWidth(bool explorerCollapsed, double W, double A) const
{
    if (explorerCollapsed)
        return panelMargin + editorShare * W;
    const double explorer = std::max(explorerWidth.value_or(explorerShare * W), explorerShare * W);
    const double lo = 16.0 + (explorerShare + editorShare) * W;
    const double hi = A - aiShare * W;
    // When the assistant's share leaves less than the two minimums need, the assistant's share
    // wins. The result can then be negative, if A is below that share.
    if (hi <= lo)
        return hi;
    return safeClamp(explorer + 16.0 + editorShare * W, lo, hi);
}

double IdeSessionSplitLayout::clampWorkspaceLeading(IdeSplitBundleFlags flags, double x, double A, double W) const
{
    const double upper = A - (flags.aiPanelCollapsed ? 0.0 : aiShare * W);
    // The lower bound of 0 catches a negative minimum from workspaceMinWidth before it is used as
    // a limit.
    const double lower = safeClamp(workspaceMinWidth(flags.explorerCollapsed, W, A), 0.0, upper);
    return safeClamp(x, lower, upper);
}

// Trims widths that no longer fit the row and leaves unset ones unset. The explorer has to be cut
// first because workspaceMinWidth reads it for the assistant's bound. With W 1000 and A 990 an
// explorer of 600 becomes 524, the workspace minimum is then 740 and the assistant is held to 250.
void IdeSessionSplitLayout::enforceOuterMins(IdeSplitBundleFlags flags, double A, double W)
{
    if (flags.explorerCollapsed)
        return;
    const double room = A - (flags.aiPanelCollapsed ? 0.0 : aiShare * W);
    const double explorerMax = room - 16.0 - editorShare * W;
    if (explorerWidth && *explorerWidth > explorerMax)
        explorerWidth = explorerMax;
    if (aiPanelWidth && !flags.aiPanelCollapsed)
        aiPanelWidth = safeClamp(*aiPanelWidth, aiShare * W, A - workspaceMinWidth(flags.explorerCollapsed, W, A));
}

// The fraction counts only while no width is stored. A stored 0, left by a collapse, is not unset:
// it is lifted to the minimum share instead of going back to the default.
double IdeSessionSplitLayout::resolveExplorerWidth(double fraction, double W, double A)
{
    if (!explorerWidth)
        explorerWidth = IdeShellTokens::splitPanelDefaultSize(fraction, explorerShare * W, W, aiShare * W, A);
    // Clamped on every call, not just the first, because the row or window may have changed since
    // the width was stored.
    explorerWidth = safeClamp(*explorerWidth, explorerShare * W, std::max(A - editorShare * W, explorerShare * W));
    return *explorerWidth;
}

// otherSideMin is what the opposite pane must keep. The first width also leaves a further 5 % of
// the window free, whereas later calls may use all the space up to otherSideMin.
double IdeSessionSplitLayout::resolveAiPanelWidth(double fraction, double W, double A, double otherSideMin)
{
    const double upper = safeClamp(A - otherSideMin, aiShare * W, A);
    if (!aiPanelWidth)
        aiPanelWidth = IdeShellTokens::splitPanelDefaultSize(fraction, aiShare * W, W, otherSideMin + 0.05 * W, A);
    aiPanelWidth = safeClamp(*aiPanelWidth, aiShare * W, upper);
    return *aiPanelWidth;
}

std::pair<double, double> IdeSessionSplitLayout::applyPaneMins(IdeSessionSplitRole role, double x, double W, double A,
                                                               bool leadingCollapsed, bool trailingCollapsed,
                                                               IdeSplitBundleFlags bundle)
{
    // Only the two bundle roles use this; the other cases may be called with the default flags.
    const double bundleMin = sidePanelsBundleMin(bundle, W);
    switch (role) {
    case IdeSessionSplitRole::explorerEditor: {
        std::pair<double, double> result;
        if (leadingCollapsed)
            result = {0.0, A};
        else if (x >= explorerShare * W)
            result = {x, A - x};
        else
            result = {explorerShare * W, A - explorerShare * W};
        // A collapse writes 0 here, which is why a restore width has to be put back before the
        // explorer is resolved again.
        explorerWidth = result.first;
        return result;
    }
    case IdeSessionSplitRole::editorAssistant: {
        std::pair<double, double> result;
        if (trailingCollapsed)
            result = {A, 0.0};
        else if (A - x >= aiShare * W)
            result = {x, A - x};
        else
            result = {A - aiShare * W, aiShare * W};
        // Stores the width actually granted. With W 1000, A 990 and x 800 the assistant would get
        // 190, so the panes become 740 and 250 and 250 is stored.
        aiPanelWidth = result.second;
        return result;
    }
    case IdeSessionSplitRole::explorerAi:
    case IdeSessionSplitRole::aiExplorer: {
        const bool explorerLeads = role == IdeSessionSplitRole::explorerAi;
        const double leadingMin = (explorerLeads ? explorerShare : aiShare) * W;
        const double trailingMin = (explorerLeads ? aiShare : explorerShare) * W;
        double leading = leadingCollapsed ? 0.0 : std::max(x, leadingMin);
        double trailing = A - leading;
        (explorerLeads ? explorerWidth : aiPanelWidth) = leading;
        // The asked leading width is already stored at this point. A collapsed trailing pane lets
        // the leading one fill the row for this pass without replacing that stored width by A.
        if (trailingCollapsed) {
            leading = A;
            trailing = 0.0;
        } else if (trailing < trailingMin) {
            leading = A - trailingMin;
            trailing = trailingMin;
        }
        (explorerLeads ? aiPanelWidth : explorerWidth) = trailing;
        return {leading, trailing};
    }
    // The bundle roles write no shared widths; setSidePanelsBundleWidth and
    // resolveSidePanelsBundleWidth do that. The bundle's minimum is tested before the editor's, so
    // it wins when both cannot be met.
    case IdeSessionSplitRole::editorTrailing:
        if (leadingCollapsed)
            return {0.0, A};
        if (x < bundleMin)
            return {bundleMin, A - bundleMin};
        if (A - x >= editorShare * W)
            return {x, A - x};
        return {A - editorShare * W, editorShare * W};
    case IdeSessionSplitRole::editorLeading: {
        double leading = x >= editorShare * W ? x : editorShare * W;
        double trailing = A - leading;
        if (trailingCollapsed)
            return {A, 0.0};
        // The bundle's minimum is applied last and may push the editor below its share. With A 990
        // and a minimum of 466 the editor gets at most 524.
        if (trailing < bundleMin) {
            leading = A - bundleMin;
            trailing = bundleMin;
        }
        return {leading, trailing};
    }
    }
    return {x, A - x};
}

bool IdeSessionSplitLayout::followWindowWidth(double W)
{
    if (W <= 0)
        return false;
    // The new width is remembered on every valid call, even the first or a wider one. Other splits
    // laid out for the same window then see an equal width and do not scale the shared widths a
    // second time.
    const std::optional<double> previous = std::exchange(m_windowWidth, W);
    if (!previous || W >= *previous)
        return false;
    // From 1000 to 800 the ratio is 0.8, so a panel of 300 becomes 240. Minimums are left to the
    // resolving steps that follow.
    const double ratio = W / *previous;
    if (explorerWidth)
        *explorerWidth *= ratio;
    if (aiPanelWidth)
        *aiPanelWidth *= ratio;
    return true;
}

// --- one split ---------------------------------------------------------------

IdeTwoPaneSplitGeometry::IdeTwoPaneSplitGeometry(IdeSessionSplitLayout& layout, IdeTwoPaneSplitConfig config)
    : m_layout(layout)
    , m_config(std::move(config))
{
}

// Compares the old flags with the new ones, so the move into m_config must stay last. Setting the
// same flags again neither re-arms a capture nor drops the width.
void IdeTwoPaneSplitGeometry::setConfig(IdeTwoPaneSplitConfig config)
{
    if (!m_config.leadingCollapsed && config.leadingCollapsed)
        m_leadingCollapseCaptured = false;
    if (m_config.leadingCollapsed && !config.leadingCollapsed)
        m_leadingWidth.reset();
    if (!m_config.trailingCollapsed && config.trailingCollapsed)
        m_trailingCollapseCaptured = false;
    if (m_config.trailingCollapsed && !config.trailingCollapsed)
        m_leadingWidth.reset();
    m_config = std::move(config);
}

SplitLimits IdeTwoPaneSplitGeometry::limitsFor(double T, double W) const
{
    const bool lc = m_config.leadingCollapsed;
    const bool tc = m_config.trailingCollapsed;
    const bool gapShown = !lc && !tc;
    std::optional<double> leadingMin;
    std::optional<double> trailingMin;
    // Collapsed side panels get a minimum of 0 so that they claim no room. explorerEditor leaves
    // both values unset and takes the helper's default shares.
    switch (m_config.role) {
    case IdeSessionSplitRole::explorerEditor:
        break;
    case IdeSessionSplitRole::editorAssistant:
        leadingMin = m_layout.workspaceMinWidth(m_config.explorerCollapsed, W, T - (gapShown ? gap : 0.0));
        trailingMin = tc ? 0.0 : aiShare * W;
        break;
    case IdeSessionSplitRole::explorerAi:
        leadingMin = lc ? 0.0 : explorerShare * W;
        trailingMin = tc ? 0.0 : aiShare * W;
        break;
    case IdeSessionSplitRole::aiExplorer:
        leadingMin = lc ? 0.0 : aiShare * W;
        trailingMin = tc ? 0.0 : explorerShare * W;
        break;
    case IdeSessionSplitRole::editorTrailing:
        leadingMin = lc ? 0.0 : m_layout.sidePanelsBundleMin(bundleFlags(), W);
        trailingMin = editorShare * W;
        break;
    case IdeSessionSplitRole::editorLeading:
        leadingMin = editorShare * W;
        trailingMin = tc ? 0.0 : m_layout.sidePanelsBundleMin(bundleFlags(), W);
        break;
    }
    return IdeSymmetricSplitHelper::limitsFor(lc, gapShown, T, W, leadingMin, trailingMin);
}

void IdeTwoPaneSplitGeometry::captureLeading(double width)
{
    // Reports once per collapse, since layout passes repeat while the pane stays collapsed. A
    // width of 0 or less does not use up the capture.
    if (m_leadingCollapseCaptured || width <= 0)
        return;
    m_leadingCollapseCaptured = true;
    if (m_config.onLeadingCollapse)
        m_config.onLeadingCollapse(width);
}

void IdeTwoPaneSplitGeometry::captureTrailing(double width)
{
    if (m_trailingCollapseCaptured || width <= 0)
        return;
    // Set before the callback, so a layout pass started from inside it cannot report the width
    // twice.
    m_trailingCollapseCaptured = true;
    if (m_config.onTrailingCollapse)
        m_config.onTrailingCollapse(width);
}

// Brings the shared widths up to date for the role and derives this split's leading width from
// them. An unset m_leadingWidth marks a first pass or a pane just expanded, the moment when the
// restore widths of the leading panel or the assistant apply.
void IdeTwoPaneSplitGeometry::ensureSharedLayoutLeadingWidth(const SplitLimits& limits, double T, double W)
{
    const double A = limits.availableWidth;
    const bool lc = m_config.leadingCollapsed;
    const bool tc = m_config.trailingCollapsed;
    const double fraction = m_config.defaultLeadingFraction;
    switch (m_config.role) {
    case IdeSessionSplitRole::explorerEditor:
        if (lc) {
            if (m_leadingWidth && *m_leadingWidth > 0)
                captureLeading(*m_leadingWidth);
            // Zeroed only after the capture above, which needs the last open width.
            m_leadingWidth = 0.0;
            return;
        }
        if (!m_leadingWidth && m_config.leadingRestoreWidth)
            m_layout.explorerWidth = *m_config.leadingRestoreWidth;
        m_leadingWidth = m_layout.resolveExplorerWidth(fraction, W, A);
        return;
    case IdeSessionSplitRole::editorAssistant: {
        m_layout.enforceOuterMins(bundleFlags(), A, W);
        if (tc) {
            if (m_leadingWidth && A - *m_leadingWidth > 0)
                captureTrailing(A - *m_leadingWidth);
            m_layout.aiPanelWidth = 0.0;
            m_leadingWidth = A;
            return;
        }
        // Caps the assistant at A - m so that the explorer and editor keep their minimum. When the
        // row changes from a width of 1000 with a leading pane of 700, the assistant's former 990
        // - 700 = 290 is what gets carried over.
        const double m = m_layout.workspaceMinWidth(m_config.explorerCollapsed, W, A);
        // The trailing pane keeps its width while the row changes, except in a
        // narrowed window: then it keeps its share (followWindowWidth).
        if (T != m_previousTotalWidth && m_config.resizePolicy == IdeSplitResizePolicy::flexLeading
            && !m_windowNarrowed)
            m_layout.aiPanelWidth = safeClamp((m_previousTotalWidth - gap) - m_leadingWidth.value_or(0.0), aiShare * W,
                                              A - m);
        // Comes after the row-change step because both write aiPanelWidth and the remembered width
        // has to win.
        if (!m_leadingWidth && m_config.trailingRestoreWidth)
            m_layout.aiPanelWidth = *m_config.trailingRestoreWidth;
        // For this role the fraction sizes the assistant, the trailing pane; the leading width is
        // what remains of A.
        const double ai = m_layout.resolveAiPanelWidth(fraction, W, A, m);
        m_leadingWidth = m_layout.clampWorkspaceLeading(bundleFlags(), A - ai, A, W);
        return;
    }
    case IdeSessionSplitRole::explorerAi:
        if (lc) {
            m_leadingWidth = 0.0;
            return;
        }
        if (!m_leadingWidth && m_config.leadingRestoreWidth)
            m_layout.explorerWidth = *m_config.leadingRestoreWidth;
        m_leadingWidth = m_layout.resolveExplorerWidth(fraction, W, A);
        // Called for its effect on the shared aiPanelWidth; the returned width is not needed.
        m_layout.resolveAiPanelWidth(aiShare, W, A, explorerShare * W);
        return;
    case IdeSessionSplitRole::aiExplorer:
        if (lc) {
            m_leadingWidth = 0.0;
            return;
        }
        if (!m_leadingWidth && m_config.leadingRestoreWidth)
            m_layout.aiPanelWidth = *m_config.leadingRestoreWidth;
        m_leadingWidth = m_layout.resolveAiPanelWidth(aiShare, W, A, aiShare * W);
        if (!tc && m_config.trailingRestoreWidth)
            m_layout.explorerWidth = *m_config.trailingRestoreWidth;
        m_layout.resolveExplorerWidth(explorerShare, W, A - *m_leadingWidth);
        return;
    case IdeSessionSplitRole::editorTrailing:
        m_leadingWidth = m_layout.resolveSidePanelsBundleWidth(bundleFlags(), W, A);
        return;
    case IdeSessionSplitRole::editorLeading:
        // The bundle trails here, so the editor gets the remainder: 990 - 466 = 524.
        m_leadingWidth = A - m_layout.resolveSidePanelsBundleWidth(bundleFlags(), W, A);
        return;
    }
}

IdeTwoPaneSplitPass IdeTwoPaneSplitGeometry::layout(double totalWidth, double windowWidth)
{
    IdeTwoPaneSplitPass pass;
    // The first split laid out in a narrower window rescales the shared
    // widths; each split sees that its own window narrowed.
    m_windowNarrowed = m_lastWindowWidth > 0 && windowWidth < m_lastWindowWidth;
    // Has to precede limitsFor, whose workspace minimum reads the shared explorer width and would
    // otherwise use the unscaled one.
    m_layout.followWindowWidth(windowWidth);
    pass.limits = limitsFor(totalWidth, windowWidth);
    ensureSharedLayoutLeadingWidth(pass.limits, totalWidth, windowWidth);
    // Updated only now because the step above compares the new row width with the previous one.
    m_previousTotalWidth = totalWidth;
    const double A = pass.limits.availableWidth;
    const auto [leading, trailing] =
        m_layout.applyPaneMins(m_config.role, m_leadingWidth.value_or(0.0), windowWidth, A, m_config.leadingCollapsed,
                               m_config.trailingCollapsed, bundleFlags());
    // Keeps the width from before the drawing clamps below, so drags and later passes work from
    // the unclamped value.
    m_leadingWidth = leading;
    m_lastLimits = pass.limits;
    m_lastWindowWidth = windowWidth;

    // In a window narrower than the minimums add up to, what is drawn still
    // fits the row: no pane is wider than the room or narrower than nothing.
    const double room = std::max(A, 0.0);
    // Both uses of max with 0 also meet std::clamp's demand that the lower bound not exceed the
    // upper. In a window of 2000 with A 300, an explorer of 400 and an editor of -100 are drawn as
    // 300 and 0.
    pass.leading = std::clamp(leading, 0.0, room);
    pass.trailing = std::clamp(trailing, 0.0, std::max(room - pass.leading, 0.0));
    const bool gapShown = !m_config.leadingCollapsed && !m_config.trailingCollapsed;
    pass.gap = gapShown ? gap : 0.0;
    // Reversing swaps only the drawn order; leading and trailing keep their roles in all other
    // steps.
    pass.firstWidth = m_config.reversed ? pass.trailing : pass.leading;
    pass.secondWidth = m_config.reversed ? pass.leading : pass.trailing;
    return pass;
}

bool IdeTwoPaneSplitGeometry::drag(double dx)
{
    // Without a leading width there has been no pass since creation or since a pane expanded, so
    // there is nothing to move.
    if (dx == 0 || !m_leadingWidth)
        return false;
    // A reversed split draws the leading pane on the right, so moving the handle right by 10 makes
    // that pane 10 narrower.
    if (m_config.reversed)
        dx = -dx;
    const SplitLimits& limits = m_lastLimits;
    const double W = m_lastWindowWidth;
    const double A = limits.availableWidth;
    const bool lc = m_config.leadingCollapsed;
    const bool tc = m_config.trailingCollapsed;
    const double current = *m_leadingWidth;
    double next = current;
    switch (m_config.role) {
    case IdeSessionSplitRole::explorerEditor:
    case IdeSessionSplitRole::explorerAi:
        if (lc)
            return false;
        next = limits.clampLeadingForDrag(current + dx);
        if (next == current)
            return false;
        // The next pass takes the leading width from the shared layout, so a drag kept only in
        // m_leadingWidth would be undone.
        m_layout.explorerWidth = next;
        next = m_layout.applyPaneMins(m_config.role, next, W, A, lc, tc).first;
        break;
    case IdeSessionSplitRole::aiExplorer:
        if (lc)
            return false;
        next = limits.clampLeadingForDrag(current + dx);
        if (next == current)
            return false;
        m_layout.aiPanelWidth = next;
        next = m_layout.applyPaneMins(m_config.role, next, W, A, lc, tc).first;
        break;
    case IdeSessionSplitRole::editorAssistant:
        if (tc)
            return false;
        m_layout.enforceOuterMins(bundleFlags(), A, W);
        // Clamped by the workspace rules instead of the last pass's limits, because
        // enforceOuterMins may just have changed the explorer width they depend on.
        next = m_layout.clampWorkspaceLeading(bundleFlags(), current + dx, A, W);
        if (next == current)
            return false;
        next = m_layout.applyPaneMins(m_config.role, next, W, A, false, tc).first;
        break;
    case IdeSessionSplitRole::editorTrailing:
        next = limits.clampLeadingForDrag(current + dx);
        if (next == current)
            return false;
        // applyPaneMins stores nothing for the bundle roles, so the panels inside the bundle must
        // be given their new widths here.
        m_layout.setSidePanelsBundleWidth(bundleFlags(), next, W);
        next = m_layout.applyPaneMins(m_config.role, next, W, A, lc, false, bundleFlags()).first;
        break;
    case IdeSessionSplitRole::editorLeading:
        next = limits.clampLeadingForDrag(current + dx);
        if (next == current)
            return false;
        // The bundle is the trailing pane in this role, hence A - next.
        m_layout.setSidePanelsBundleWidth(bundleFlags(), A - next, W);
        next = m_layout.applyPaneMins(m_config.role, next, W, A, false, tc, bundleFlags()).first;
        break;
    }
    m_leadingWidth = next;
    return true;
}
