// The measured label answers each height for a width as QLabel does, from its
// kept heights or anew once its text, font, margins or style change.

#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A label of each kind set up the same way.
void setUpLabel(QLabel& label, const QString& text, Qt::TextFormat format)
{
    // Every label in this file starts from this set-up, so a case that wants another font or no
    // wrapping must make its change after this call. The size is given in pixels so that it does
    // not depend on the screen's resolution.
    label.setTextFormat(format);
    label.setWordWrap(true);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(13);
    label.setFont(font);
    label.setText(text);
}

// Answers from a fresh QLabel that has never been asked before, so nothing kept can colour the
// expected value. It copies just the properties listed here. Word wrapping is always turned on,
// and interaction flags, frame and layout direction stay at their defaults, so a test that changes
// one of those must build its own reference instead.
int plainLabelHeight(const QLabel& like, int width)
{
    QLabel plain;
    setUpLabel(plain, like.text(), like.textFormat());
    // Has to come after setUpLabel, which puts the font back to 13 pixels; the case that changes
    // the font to 22 pixels would otherwise be compared with the wrong height.
    plain.setFont(like.font());
    plain.setMargin(like.margin());
    plain.setAlignment(like.alignment());
    plain.setIndent(like.indent());
    plain.setContentsMargins(like.contentsMargins());
    // A QLabel never answers a height below its minimum one, so the case with a minimum height of
    // 400 needs this copied too.
    plain.setMinimumSize(like.minimumSize());
    return plain.heightForWidth(width);
}

} // namespace

// One measured label answers all the widths of a case in turn, while the expected height comes
// from a new QLabel for each width. The label may thus answer from what it kept, and the reference
// cannot.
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
    // 320 comes three times and 90 twice, with other widths asked in between, so a repeated width
    // must still get its own height and not that of the last one asked. 12 and 0 are narrower than
    // a word, where wrapping has little or no room to work with.
    const int widths[] = {320, 90, 320, 12, 0, 90, 600, 320};
    for (const Case& c : cases) {
        AiMeasuredLabel measured;
        setUpLabel(measured, c.text, c.format);
        for (int width : widths)
            EXPECT_EQ(measured.heightForWidth(width), plainLabelHeight(measured, width)) << c.name << " at " << width;
    }
}

// Each change alters one thing the height depends on, on a label that has already answered for the
// same width. A height kept from before the change would fail both checks at the end.
TEST(AiMeasuredLabel, AChangedTextFontOrMarginIsMeasuredAnew)
{
    const QString shortText = QStringLiteral("<p>Done.</p>");
    const QString longText = QStringLiteral("<p>") + QStringLiteral("The search field keeps its width. ").repeated(12)
                             + QStringLiteral("</p>");
    // The functions take the label by reference and change it in place. The first one captures the
    // long text by reference, which holds because the array is used only within this test.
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
        // A failure is reported with the position of the change in the array: 0 is the text, 1 the
        // font, 2 the margin, 3 the alignment with the indent, 4 the contents margins and 5 the
        // minimum height.
        SCOPED_TRACE(index++);
        AiMeasuredLabel label;
        setUpLabel(label, shortText, Qt::RichText);
        // This first question is what gives the label a height to keep for 200; without it the
        // second one would be measured for the first time and prove nothing.
        const int before = label.heightForWidth(200);
        change(label);
        const int after = label.heightForWidth(200);
        // Guards the test itself: if a change left the height as it was, an outdated height would
        // pass the comparison below unnoticed.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, plainLabelHeight(label, 200));
    }
}

TEST(AiMeasuredLabel, LabelsOfOneTextGiveQLabelsHintsAndHeightsHoweverEachIsSetUp)
{
    // Each label below shares its text with the one before it and differs in
    // one thing its sizes depend on: a size kept for the earlier label and
    // handed to the later one would show here.
    const QString rich = QStringLiteral("<p>Done with step 12. The header now stays on top while the page "
                                        "scrolls.</p><ul><li><code>components/Header0.tsx</code>: sticky</li></ul>");
    const QString plain = QStringLiteral("Keep the search field & its width on small screens.");
    struct Case {
        const char* name;
        QString text;
        Qt::TextFormat format;
        // Takes a QLabel so that the very same function can set up both the measured label and its
        // plain reference.
        std::function<void(QLabel&)> setUp;
    };
    const Case cases[] = {
        {"rich, as made", rich, Qt::RichText, [](QLabel&) {}},
        {"rich, larger font", rich, Qt::RichText,
         [](QLabel& label) {
             QFont font = label.font();
             font.setPixelSize(19);
             label.setFont(font);
         }},
        {"rich, margins", rich, Qt::RichText, [](QLabel& label) { label.setContentsMargins(5, 3, 9, 7); }},
        {"rich, minimum size", rich, Qt::RichText, [](QLabel& label) { label.setMinimumSize(260, 90); }},
        {"rich, selectable", rich, Qt::RichText,
         [](QLabel& label) {
             label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
         }},
        {"rich, indent", rich, Qt::RichText,
         [](QLabel& label) {
             // With this alignment the indent counts at the left edge, where it narrows the room
             // for the text, and at the top edge, where it adds to the height. One set-up thus
             // reaches both the wrapping and the sum around it.
             label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
             label.setIndent(20);
         }},
        {"plain, as made", plain, Qt::PlainText, [](QLabel&) {}},
        {"plain, selectable", plain, Qt::PlainText,
         [](QLabel& label) { label.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
        {"plain, no wrap", plain, Qt::PlainText, [](QLabel& label) { label.setWordWrap(false); }},
        {"plain, right to left", plain, Qt::PlainText,
         [](QLabel& label) { label.setLayoutDirection(Qt::RightToLeft); }},
    };
    const int widths[] = {320, 90, 600};
    // Twice over: the second pass meets every size the first one kept.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            // Both labels are gone at the end of each case, so a size that the second pass meets
            // again can only have been kept outside the label that measured it.
            AiMeasuredLabel measured;
            setUpLabel(measured, c.text, c.format);
            // Runs after setUpLabel because it overrides what that sets: the larger font replaces
            // the 13 pixels and the case without wrapping turns it off again.
            c.setUp(measured);
            // Built by the same two calls instead of plainLabelHeight, which would lose the
            // interaction flags, the layout direction and the missing word wrap of some cases.
            QLabel reference;
            setUpLabel(reference, c.text, c.format);
            c.setUp(reference);
            EXPECT_EQ(measured.sizeHint(), reference.sizeHint()) << c.name << ", pass " << pass;
            EXPECT_EQ(measured.minimumSizeHint(), reference.minimumSizeHint()) << c.name << ", pass " << pass;
            for (int width : widths)
                EXPECT_EQ(measured.heightForWidth(width), reference.heightForWidth(width))
                    << c.name << " at " << width << ", pass " << pass;
        }
    }
}

TEST(AiMeasuredLabel, AChangedTextGivesTheHintsOfTheNewText)
{
    AiMeasuredLabel label;
    setUpLabel(label, QStringLiteral("<p>Done.</p>"), Qt::RichText);
    // Asking for the hint before the text changes gives the label something that could go stale.
    const QSize before = label.sizeHint();
    label.setText(QStringLiteral("<p>") + QStringLiteral("The search field keeps its width. ").repeated(8)
                  + QStringLiteral("</p>"));
    QLabel reference;
    setUpLabel(reference, label.text(), Qt::RichText);
    // The longer text must really move the hint, or the comparison with the reference would also
    // hold for the old one.
    EXPECT_NE(label.sizeHint(), before);
    EXPECT_EQ(label.sizeHint(), reference.sizeHint());
    EXPECT_EQ(label.minimumSizeHint(), reference.minimumSizeHint());
}

TEST(AiMeasuredLabel, AWrappedRichTextMeasuredOnItsOwnDocumentGivesQLabelsSizes)
{
    // The label lays a word-wrapped rich text out on a document of its own;
    // each text and set-up below is one QLabel's sums or its document could
    // answer otherwise (a longest word, an indent, a frame, a table's
    // columns, a right-to-left line, a one-line text).
    const QString style = QStringLiteral(
        "<html><head><style>body { font-size: 13px; } p { margin-top: 0px; margin-bottom: 8px; line-height: 155%; } "
        "h2 { font-size: 16px; font-weight: 700; } code { font-family: monospace; font-size: 12px; } "
        "a { text-decoration: underline; } li { line-height: 155%; }</style></head><body>");
    const QString end = QStringLiteral("</body></html>");
    const QString words = QStringLiteral("The header now stays on top while the page scrolls, and the search field "
                                         "keeps its width on small screens. ");
    const QString texts[] = {
        style + QStringLiteral("<p>") + words.repeated(4) + QStringLiteral("</p>") + end,
        style + QStringLiteral("<h2>Steps</h2><ol><li>one</li><li>a <b>bold</b> step ") + words
            + QStringLiteral("<ul><li>nested <code>src/app.tsx</code></li></ul></li></ol>") + end,
        style + QStringLiteral("<p>Open <a href=\"https://example.test/a/very/long/path/to/a/page\">the page</a> or "
                               "https://example.test/another/unbroken/address/that/runs/on/and/on</p>")
            + end,
        QStringLiteral("<p>") + QString(90, QLatin1Char('w')) + QStringLiteral(" and a few words after</p>"),
        // A word wider than the others' lines, then a paragraph that wraps.
        QStringLiteral("<p>") + QString(120, QLatin1Char('w')) + QStringLiteral("</p><p>") + words.repeated(3)
            + QStringLiteral("</p>"),
        QStringLiteral("<p dir=\"rtl\">\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd, \u05d6\u05d4\u05d5 "
                       "\u05d8\u05e7\u05e1\u05d8 \u05d0\u05e8\u05d5\u05da \u05de\u05e2\u05d8 with some words</p>"),
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th>Name</th><th>What it "
                       "does</th></tr><tr><td>header</td><td>")
            + words + QStringLiteral("</td></tr></table>"),
        QStringLiteral("<p style=\"line-height: 155%; margin: 0px;\">Done.<br/>Next line</p>"),
        QStringLiteral("<pre>int main()\n{\n    return 0;\n}</pre>"),
        QStringLiteral("<p></p>"),
        QStringLiteral("<b>auto-detected</b> rich text ") + words,
        // Blocks that each fit on one line at the widths the ideal size
        // tries, of several heights: a heading, a spaced paragraph, a list.
        style + QStringLiteral("<h2>Done</h2><p>The header stays on top.</p><ul><li><code>Header.tsx</code>: "
                               "sticky</li><li>a shadow</li></ul><p></p>")
            + end,
        // One line a little wider than the first width the ideal size tries.
        QStringLiteral("<p>") + QStringLiteral("keep it ").repeated(14) + QStringLiteral("</p>"),
    };
    struct SetUp {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    // Every text is tried with every one of these, since alignment, indent, frame and margins each
    // take room away from the text or add to the sum around it, and so can change both where lines
    // break and the total.
    const SetUp setUps[] = {
        {"as made", [](QLabel&) {}},
        {"margin and indent",
         [](QLabel& label) {
             label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
             label.setMargin(3);
             label.setIndent(9);
         }},
        {"framed, default indent",
         [](QLabel& label) {
             // No indent is set here on purpose. A framed QLabel then takes one from the width of
             // an x in its font, so the frame adds more to the sums than its two pixels of line
             // width.
             label.setFrameStyle(QFrame::Box | QFrame::Plain);
             label.setLineWidth(2);
         }},
        {"right, bottom", [](QLabel& label) { label.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"centred, justified", [](QLabel& label) { label.setAlignment(Qt::AlignJustify | Qt::AlignVCenter); }},
        {"contents margins, minimum width",
         [](QLabel& label) {
             // The margins take 14 pixels from the width and add 10 to the height. The minimum
             // width of 150 lies above the 0, 1 and 37 asked below, so there the width asked for
             // is less than the label may ever have.
             label.setContentsMargins(5, 3, 9, 7);
             label.setMinimumWidth(150);
         }},
        {"right to left, selectable",
         [](QLabel& label) {
             label.setLayoutDirection(Qt::RightToLeft);
             label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
         }},
    };
    // 0 and 1 leave no room for a single character and 5000 is far wider than usual, so the
    // extremes of layout are met. 520 is asked first and again last, after the document has been
    // laid out at all the other widths.
    const int widths[] = {520, 0, 1, 37, 200, 5000, 520};
    for (const QString& text : texts) {
        for (const SetUp& setUp : setUps) {
            // Several texts open with the same style sheet, so a failure is named by the end of
            // its text, where they differ.
            const QString name = QString::fromLatin1(setUp.name) + QStringLiteral(": ") + text.right(60);
            // Only the text that starts with a bold tag gets AutoText; there the label has to find
            // out by itself that it is rich, as QLabel does.
            const Qt::TextFormat format = text.startsWith(QLatin1String("<b>")) ? Qt::AutoText : Qt::RichText;
            // Asked for its heights before its hints, and the other way round;
            // a comment makes each text new to the sizes the program keeps.
            for (const bool heightsFirst : {true, false}) {
                // The comment goes at the end so that the AutoText case still opens with its tag
                // and is recognised as rich.
                const QString shown = text + (heightsFirst ? QStringLiteral("<!-- 1 -->") : QStringLiteral("<!-- 2 -->"));
                QLabel reference;
                setUpLabel(reference, shown, format);
                setUp.apply(reference);
                AiMeasuredLabel measured;
                setUpLabel(measured, shown, format);
                setUp.apply(measured);
                // In this order the heights are asked twice, before and after the hints. The loop
                // below runs in both orders, so working out the ideal size must not leave the
                // document in a state that changes a later height.
                if (heightsFirst) {
                    for (int width : widths)
                        EXPECT_EQ(measured.heightForWidth(width), reference.heightForWidth(width))
                            << qPrintable(name) << " at " << width;
                }
                EXPECT_EQ(measured.sizeHint(), reference.sizeHint()) << qPrintable(name);
                EXPECT_EQ(measured.minimumSizeHint(), reference.minimumSizeHint()) << qPrintable(name);
                for (int width : widths)
                    EXPECT_EQ(measured.heightForWidth(width), reference.heightForWidth(width))
                        << qPrintable(name) << " at " << width;
            }
        }
    }
}

TEST(AiMeasuredLabel, PaintsWhatQLabelPaintsWithOrWithoutASelection)
{
    // A word-wrapped rich text is painted from the label's measuring
    // document until QLabel's own text control has something of its own to
    // show (a selection); both ways it paints what a QLabel paints.
    const QString words = QStringLiteral("The header now stays on top while the page scrolls, and the search field "
                                         "keeps its width on small screens. ");
    const QString texts[] = {
        QStringLiteral("<html><head><style>p { margin-bottom: 8px; line-height: 155%; } code { font-family: "
                       "monospace; background-color: #303040; } a { color: #4080ff; text-decoration: underline; }"
                       "</style></head><body><p>Done. ")
            + words
            + QStringLiteral("</p><ul><li><code>components/Header.tsx</code>: <b>sticky</b></li><li>see "
                             "<a href=\"https://example.test\">the page</a></li></ul></body></html>"),
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\"><tr><th>Name</th><th>What</th></tr>"
                       "<tr><td>header</td><td>")
            + words + QStringLiteral("</td></tr></table>"),
        QStringLiteral("<p dir=\"rtl\">\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd with some words</p>"),
        QStringLiteral("<pre>int main()\n{\n    return 0;\n}</pre>"),
        QStringLiteral("<b>auto-detected</b> rich text ") + words,
    };
    struct SetUp {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    const SetUp setUps[] = {
        {"as made, centred vertically", [](QLabel&) {}},
        {"top, margin and indent",
         [](QLabel& label) {
             label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
             label.setMargin(3);
             label.setIndent(9);
         }},
        {"framed", [](QLabel& label) { label.setFrameStyle(QFrame::Box | QFrame::Plain); }},
        {"right, bottom, contents margins",
         [](QLabel& label) {
             label.setAlignment(Qt::AlignRight | Qt::AlignBottom);
             label.setContentsMargins(5, 3, 9, 7);
         }},
        {"selectable, coloured",
         [](QLabel& label) {
             // The only set-up that can be selected, and so the only one that goes on to the
             // checks with a selection. The changed text colour shows whether the painting takes
             // its colours from the label's own palette, next to the link colour that comes from
             // the style sheet.
             label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
             QPalette palette = label.palette();
             palette.setColor(QPalette::WindowText, QColor(200, 120, 40));
             label.setPalette(palette);
         }},
    };
    for (const QString& text : texts) {
        for (const SetUp& setUp : setUps) {
            const QString name = QString::fromLatin1(setUp.name) + QStringLiteral(": ") + text.left(50);
            const Qt::TextFormat format = text.startsWith(QLatin1String("<b>")) ? Qt::AutoText : Qt::RichText;
            QLabel reference;
            AiMeasuredLabel measured;
            // The casts give both entries one type, which the braced list needs. Going through
            // QLabel pointers, both labels get exactly the same calls.
            for (QLabel* label : {static_cast<QLabel*>(&reference), static_cast<QLabel*>(&measured)}) {
                setUpLabel(*label, text, format);
                setUp.apply(*label);
            }
            // Measured at one width, painted at it and at others; a taller
            // label than its text shows the vertical alignment.
            (void)measured.heightForWidth(300);
            // The first size fits the text at the width just measured; the other two need a new
            // layout at another width. Its height comes from the reference, so both labels get the
            // same size even if the measured one answered wrongly.
            for (const QSize size : {QSize(300, reference.heightForWidth(300)), QSize(180, 400), QSize(520, 60)}) {
                reference.resize(size);
                measured.resize(size);
                // Grabbing renders a widget that was never shown, frame and background included,
                // and the images are compared pixel by pixel.
                EXPECT_EQ(measured.grab().toImage(), reference.grab().toImage())
                    << qPrintable(name) << " at " << size.width() << "x" << size.height();
            }
            if (!(measured.textInteractionFlags() & Qt::TextSelectableByMouse))
                continue;
            // Positions count the characters shown and not the markup: 12 characters from position
            // 2 on select "ne. The head" in the first text, which begins with "Done. The header".
            reference.setSelection(2, 12);
            measured.setSelection(2, 12);
            EXPECT_EQ(measured.grab().toImage(), reference.grab().toImage()) << qPrintable(name) << ", selected";
            // A length of 0 takes the selection away again. The labels are still 520 by 60 here,
            // so this also covers the way back from the selected drawing.
            reference.setSelection(0, 0);
            measured.setSelection(0, 0);
            EXPECT_EQ(measured.grab().toImage(), reference.grab().toImage()) << qPrintable(name) << ", unselected";
        }
    }
}
