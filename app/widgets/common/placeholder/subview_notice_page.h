#pragma once
// A screen below the dashboard that, with the embedded backend, only says why
// it is empty: the subview toolbar with its back action, the screen's title and
// a notice below it. Screens with more to show add it to `body()`.

#include "widgets/common/themed_label.h"

#include <QWidget>

#include <functional>

class BackDestinationSource;
class QLabel;
class QVBoxLayout;

// How these screens' lines of text look (kitLabel): plain and word-wrapped, on
// the application's font.
inline constexpr LabelLook subviewLineLook{.font = LabelLook::Font::application, .wordWrap = true};

class SubviewNoticePage : public QWidget {
    Q_OBJECT
public:
    // `trailing`: the toolbar's widgets at its right end (a search field, buttons).
    SubviewNoticePage(const QString& objectName, const QString& title, const QString& notice,
                      BackDestinationSource& backSource, std::function<void()> onBack, QWidget* parent = nullptr,
                      QList<QWidget*> trailing = {});

    QVBoxLayout* body() const { return m_body; }
    // Puts `content` below the title and notice, in place of what was there.
    void setContent(QWidget* content);

private:
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
};
