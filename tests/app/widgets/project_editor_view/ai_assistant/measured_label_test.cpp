// The measured label answers each height for a width as QLabel does, from its
// kept heights or anew once its text, font, margins or style change.

#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QFont>
#include <QLabel>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A label of each kind set up the same way.
void setUpLabel(QLabel& label, const QString& text, Qt::TextFormat format)
{
    label.setTextFormat(format);
    label.setWordWrap(true);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(13);
    label.setFont(font);
    label.setText(text);
}

int plainLabelHeight(const QLabel& like, int width)
{
    QLabel plain;
    setUpLabel(plain, like.text(), like.textFormat());
    plain.setFont(like.font());
    plain.setMargin(like.margin());
    plain.setAlignment(like.alignment());
    plain.setIndent(like.indent());
    plain.setContentsMargins(like.contentsMargins());
    plain.setMinimumSize(like.minimumSize());
    return plain.heightForWidth(width);
}

} // namespace

TEST(AiMeasuredLabel, GivesQLabelsHeightForEveryWidthAskedAgainOrNot)
{
    struct Case {
        const char* name;
        QString text;
        Qt::TextFormat format;
    };
    const QString words = QStringLiteral("The header now stays on top while the page scrolls, and the search "
                                         "field keeps its width on small screens.");
    const Case cases[] = {
        {"rich text with a list and code",
         QStringLiteral("<p style=\"line-height: 155%;\">Done.</p><ul><li><code>components/Header.tsx</code>: the "
                        "wrapper gets <b>position: sticky</b></li><li>a shadow</li></ul>"),
         Qt::RichText},
        {"rich text of one long word", QStringLiteral("<p>") + QString(60, QLatin1Char('x')) + QStringLiteral("</p>"),
         Qt::RichText},
        {"plain words", words, Qt::PlainText},
        {"empty", QString(), Qt::RichText},
    };
    const int widths[] = {320, 90, 320, 12, 0, 90, 600, 320};
    for (const Case& c : cases) {
        AiMeasuredLabel measured;
        setUpLabel(measured, c.text, c.format);
        for (int width : widths)
            EXPECT_EQ(measured.heightForWidth(width), plainLabelHeight(measured, width)) << c.name << " at " << width;
    }
}

TEST(AiMeasuredLabel, AChangedTextFontOrMarginIsMeasuredAnew)
{
    const QString shortText = QStringLiteral("<p>Done.</p>");
    const QString longText = QStringLiteral("<p>") + QStringLiteral("The search field keeps its width. ").repeated(12)
                             + QStringLiteral("</p>");
    const std::function<void(AiMeasuredLabel&)> changes[] = {
        [&](AiMeasuredLabel& label) { label.setText(longText); },
        [](AiMeasuredLabel& label) {
            QFont font = label.font();
            font.setPixelSize(22);
            label.setFont(font);
        },
        [](AiMeasuredLabel& label) { label.setMargin(9); },
        [](AiMeasuredLabel& label) {
            // An indent counts in the height of a label aligned to the top.
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label.setIndent(14);
        },
        [](AiMeasuredLabel& label) { label.setContentsMargins(0, 7, 0, 11); },
        [](AiMeasuredLabel& label) { label.setMinimumHeight(400); },
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        AiMeasuredLabel label;
        setUpLabel(label, shortText, Qt::RichText);
        const int before = label.heightForWidth(200);
        change(label);
        const int after = label.heightForWidth(200);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, plainLabelHeight(label, 200));
    }
}
