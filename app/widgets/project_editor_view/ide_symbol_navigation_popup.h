#pragma once
// The two choosers of symbol navigation, on a modal route over the window:
// "Choose declaration" (several definitions; the chosen one is the result)
// and "Find usages" (the references grouped by file; a clicked usage closes
// the popup and is handed to the open action). Both sit below the anchor,
// move left to stay 12 px inside the window's right edge and open above the
// anchor when 400 px would not fit below it. A click on the dim barrier or
// Escape closes them without a choice.

#include "services/ide/ide_symbol_navigation_helper.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OrvaneModalRoute;
class QWidget;

namespace IdeSymbolNavigationPopup {

inline constexpr int definitionsWidth = 480;
inline constexpr int usagesWidth = 520;
inline constexpr int maxHeight = 400;

using OpenUsage = std::function<void(const IdeSymbolUsageEntry& entry)>;

// The popup's frame for an anchor in window coordinates.
QRect frameFor(QPoint anchor, int width, int height, QSize window);
QString definitionsSubtitle(int count);
QString usagesSubtitle(int count);
// The header of a file: its name, and its folder ("" for a bare name).
std::pair<QString, QString> fileHeader(const QString& displayPath);

// Open the popup at a global anchor; null when no route could open. The
// definitions route is popped with the chosen entry's index.
OrvaneModalRoute* openDefinitions(QWidget* context, const QList<IdeSymbolDefinitionEntry>& entries, QPoint anchor);
OrvaneModalRoute* openUsages(QWidget* context, QPoint anchor, OpenUsage open,
                             const QList<IdeSymbolUsageEntry>& entries);

} // namespace IdeSymbolNavigationPopup

// The chosen entry; none when the popup was closed without a choice.
QCoro::Task<std::optional<IdeSymbolDefinitionEntry>>
showIdeSymbolDefinitionsPopup(QWidget* context, QList<IdeSymbolDefinitionEntry> entries, QPoint anchor);
// Completes when the popup has closed.
QCoro::Task<void> showIdeSymbolUsagesPopup(QWidget* context, QPoint anchor, IdeSymbolNavigationPopup::OpenUsage open,
                                           QList<IdeSymbolUsageEntry> entries);
