#pragma once
// The two neighbours a colour chip needs to change its colour: a picker the
// user chooses the new colour in, and the language server that says how the
// colour is written in the document.

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace QCoro {
template <typename T>
class Task;
}

class ScrivelColorPicker {
public:
    virtual ~ScrivelColorPicker() = default;
    // Opens the modal picker at `start`; `onApply` runs with the chosen
    // colour after "Apply", never after "Cancel".
    virtual void pickColor(QColor start, std::function<void(QColor)> onApply) = 0;
};

class ScrivelColorPresentationSource {
public:
    virtual ~ScrivelColorPresentationSource() = default;
    // The "result" of the server's colour-presentation reply for `color`
    // written at `range` (an LSP range, UTF-16 characters) of the file:
    // presentations with a "label" and perhaps a "textEdit". Failures throw.
    virtual QCoro::Task<QVariant> getColorPresentation(QString path, QVariantMap range, QColor color) = 0;
};
