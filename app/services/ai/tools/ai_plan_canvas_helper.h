#pragma once
// The checklist of a plan: the lines "- [ ] step" (also "*", "+", "1." or
// "1)" as marker, "x" or "X" in the box), read out of the plan's text and
// ticked or unticked in place.

#include <QList>
#include <QString>

struct AiPlanChecklistItem {
    int lineIndex = 0; // among the plan's lines split at "\n", counting every line
    bool ticked = false;
    QString text; // without marker and box, trimmed

    bool operator==(const AiPlanChecklistItem&) const = default;
};

class AiPlanCanvasHelper {
public:
    static QList<AiPlanChecklistItem> checklistItems(const QString& plan);
    // The lines that are not checklist lines, joined and trimmed.
    static QString proseWithoutChecklist(const QString& plan);
    // The plan with that line's box flipped and the spacing around the box
    // made one space each side; unchanged when the index or line is no
    // checklist line.
    static QString toggleChecklistAt(const QString& plan, int lineIndex);
};
