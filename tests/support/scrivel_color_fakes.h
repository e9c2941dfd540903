#pragma once
// A colour picker that records what it was opened with and answers when the
// test says, and a language server's colour presentations given by the test.

#include "services/scrivel/color_editing.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FakeColorPicker : public ScrivelColorPicker {
public:
    void pickColor(QColor start, std::function<void(QColor)> onApply) override
    {
        ++opened;
        lastStart = start;
        m_onApply = std::move(onApply);
    }
    // "Apply" with the chosen colour.
    void apply(QColor chosen)
    {
        if (m_onApply)
            m_onApply(chosen);
    }

    int opened = 0;
    std::optional<QColor> lastStart;

private:
    std::function<void(QColor)> m_onApply;
};

class FakeColorPresentationSource : public ScrivelColorPresentationSource {
public:
    QCoro::Task<QVariant> getColorPresentation(QString path, QVariantMap range, QColor color) override
    {
        askedPath = path;
        askedRange = range;
        askedColor = color;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return reply;
    }

    QVariant reply;
    QString failure;
    QString askedPath;
    QVariantMap askedRange;
    QColor askedColor;
};
