#pragma once
// The class of one log or terminal line, and its gutter colour. An exit-code
// phrase decides first ("exited with code 0" is a success, any other code an
// error); then words of failure, of warning and of success, in that order.

#include <QColor>
#include <QString>

#include <optional>

enum class IdeLogLineKind { normal, error, warning, success };

class IdeLogLineClassifier {
public:
    static IdeLogLineKind classify(const QString& line);
    // Transparent for a normal line.
    static QColor gutterColor(IdeLogLineKind kind);
    // The text colour a line of this class starts from; none keeps the base.
    static std::optional<QColor> textColor(IdeLogLineKind kind);

    IdeLogLineClassifier() = delete;
};
