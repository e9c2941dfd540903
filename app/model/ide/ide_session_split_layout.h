#pragma once
// The widths of the editor screen's zones. All splits of one screen share one
// IdeSessionSplitLayout, so nested splits agree on the explorer and assistant
// widths and a split created anew (after the zone order changed) starts from
// the widths the user left. Every zone keeps a minimum expressed as a share of
// the window width W: explorer 20 %, assistant 25 %, editor 20 %.
//
// Invariant: no clamp here ever sees a lower bound above its upper bound. In
// narrow windows the minimums can add up to more than the room there is; the
// room then wins (safeClamp), so panes never overflow their row.
//
// When the window narrows, the side panels keep their share of it rather
// than their width: they give way to the editor down to their minimums, so a
// screen shrunk to a size looks as it does when it opens at that size. A
// wider window keeps the widths (the minimums lift panels that fall below).
//
// Pure geometry (no widgets): IdeTwoPaneSplitGeometry is the state of one
// split, driven by layout passes and drags; the split widget only draws it.

#include "infra/theme_helper/orvane_palette.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

enum class IdeSessionSplitRole { explorerEditor, editorAssistant, explorerAi, aiExplorer, editorTrailing, editorLeading };
enum class IdeSplitResizePolicy { symmetric, flexLeading };
enum class IdeSplitLeadingMinMode { standard };

QString toText(IdeSessionSplitRole role);
QString toText(IdeSplitResizePolicy policy);
QString toText(IdeSplitLeadingMinMode mode);

// x clamped to [lo, hi]; when lo > hi the upper bound wins.
double safeClamp(double x, double lo, double hi);

struct IdeShellTokens {
    static constexpr double panelBorderRadius = 12.0;
    static constexpr unsigned panelFill = OrvanePalette::surface.argb();
    static constexpr unsigned panelBorder = OrvanePalette::hairline.argb();
    static constexpr double panelBorderWidth = 2.0;

    // First-time width of a panel.
    static double splitPanelDefaultSize(double fraction, double min, double windowWidth, double reserved,
                                        double available);
};

namespace IdeSplitConstants {
inline constexpr double gap = 10.0;
inline constexpr double panelMargin = 6.0;
inline constexpr double handleWidth = 14.0;
inline constexpr double handleOverlap = 2.0;
inline constexpr double explorerShare = 0.2;
inline constexpr double aiShare = 0.25;
inline constexpr double editorShare = 0.2;
} // namespace IdeSplitConstants

struct SplitLimits {
    double totalWidth = 0;
    double availableWidth = 0;
    double leadingMin = 0;
    double trailingMin = 0;

    double clampLeadingForDrag(double x) const;
};

struct IdeSymmetricSplitHelper {
    static SplitLimits limitsFor(bool leadingCollapsed, bool gapShown, double totalWidth, double windowWidth,
                                 std::optional<double> leadingMinOverride = std::nullopt,
                                 std::optional<double> trailingMinOverride = std::nullopt);
};

struct IdeSplitBundleFlags {
    bool explorerCollapsed = false;
    bool aiPanelCollapsed = false;
};

class IdeSessionSplitLayout {
public:
    std::optional<double> explorerWidth;
    std::optional<double> aiPanelWidth;

    double sidePanelsBundleMin(IdeSplitBundleFlags flags, double W) const;
    double resolveSidePanelsBundleWidth(IdeSplitBundleFlags flags, double W, double A);
    void setSidePanelsBundleWidth(IdeSplitBundleFlags flags, double bundleWidth, double W);
    double workspaceMinWidth(bool explorerCollapsed, double W, double A) const;
    double clampWorkspaceLeading(IdeSplitBundleFlags flags, double x, double A, double W) const;
    void enforceOuterMins(IdeSplitBundleFlags flags, double A, double W);
    double resolveExplorerWidth(double fraction, double W, double A);
    double resolveAiPanelWidth(double fraction, double W, double A, double otherSideMin);
    // (leading, trailing) for a leading width x asked for; writes the widths
    // of the zones the role holds. The side-panel bundle's least width is that
    // of the panels `bundle` shows, so a bundle whose assistant is collapsed
    // shrinks to the explorer instead of keeping room for both.
    std::pair<double, double> applyPaneMins(IdeSessionSplitRole role, double x, double W, double A,
                                            bool leadingCollapsed = false, bool trailingCollapsed = false,
                                            IdeSplitBundleFlags bundle = {});
    // Every layout pass first tells the window width W. A narrower window than
    // the one the widths were last resolved in scales both panel widths by the
    // ratio of the two; answers whether it did.
    bool followWindowWidth(double W);

private:
    std::optional<double> m_windowWidth;
};

struct IdeTwoPaneSplitConfig {
    IdeSessionSplitRole role = IdeSessionSplitRole::explorerEditor;
    double defaultLeadingFraction = 0.2;
    IdeSplitLeadingMinMode leadingMinMode = IdeSplitLeadingMinMode::standard;
    IdeSplitResizePolicy resizePolicy = IdeSplitResizePolicy::symmetric;
    bool leadingCollapsed = false;
    bool trailingCollapsed = false;
    std::optional<double> leadingRestoreWidth;
    std::optional<double> trailingRestoreWidth;
    std::function<void(double width)> onLeadingCollapse;
    std::function<void(double width)> onTrailingCollapse;
    bool explorerCollapsed = false;
    bool aiPanelCollapsed = false;
    bool reversed = false;
};

// The outcome of one layout pass, in drawing order.
struct IdeTwoPaneSplitPass {
    SplitLimits limits;
    double leading = 0;
    double trailing = 0;
    double gap = 0; // 0 when a pane is collapsed
    // Drawing order: with `reversed` the trailing pane comes first.
    double firstWidth = 0;
    double secondWidth = 0;
    bool handleShown() const { return gap > 0; }
    // Left edge of the drag handle (2 before the end of the first pane).
    double handleX() const { return firstWidth - IdeSplitConstants::handleOverlap; }
};

class IdeTwoPaneSplitGeometry {
public:
    IdeTwoPaneSplitGeometry(IdeSessionSplitLayout& layout, IdeTwoPaneSplitConfig config);

    // A new configuration: a pane that collapses re-arms its capture; one that
    // expands again drops the leading width, so the next pass takes the
    // remembered width.
    void setConfig(IdeTwoPaneSplitConfig config);
    const IdeTwoPaneSplitConfig& config() const { return m_config; }

    IdeTwoPaneSplitPass layout(double totalWidth, double windowWidth);
    // A horizontal drag of the handle by dx, with the last pass's limits.
    // Answers whether the leading width changed (the split then lays out again).
    bool drag(double dx);

    std::optional<double> leadingWidth() const { return m_leadingWidth; }

private:
    SplitLimits limitsFor(double T, double W) const;
    void ensureSharedLayoutLeadingWidth(const SplitLimits& limits, double T, double W);
    void captureLeading(double width);
    void captureTrailing(double width);
    IdeSplitBundleFlags bundleFlags() const { return {m_config.explorerCollapsed, m_config.aiPanelCollapsed}; }

    IdeSessionSplitLayout& m_layout;
    IdeTwoPaneSplitConfig m_config;
    std::optional<double> m_leadingWidth;
    double m_previousTotalWidth = 0;
    bool m_leadingCollapseCaptured = false;
    bool m_trailingCollapseCaptured = false;
    SplitLimits m_lastLimits;
    double m_lastWindowWidth = 0;
    // This pass runs in a window narrower than the previous pass's.
    bool m_windowNarrowed = false;
};
