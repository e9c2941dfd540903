#pragma once
// Word selection and double-click rules of pointer input. Offsets index the
// text's characters (code points).

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct WordRange {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const WordRange&) const = default;
};

// A colour chip laid into a line: where it is inserted and how wide it is.
struct ColorChipSlot {
    double insertX = 0;
    double width = 0;
};

class ScrivelPointerSelectHelper {
public:
    using WordCharTest = std::function<bool(char32_t)>;

    // The editor's word character: ASCII letters, digits, underscore and the
    // letters of the listed scripts.
    static bool isEditorWordCharacter(char32_t c);
    static bool isWhitespace(char32_t c);

    static std::optional<WordRange> wordSelectionRange(
        const WordCharTest& isWordChar, qint64 offset, const QString& text);
    static bool isWordDoubleClick(const WordCharTest& isWordChar, qint64 nowUs, qint64 offset, QPointF position,
        std::optional<qint64> previousUs, std::optional<qint64> previousOffset, std::optional<QPointF> previousPosition,
        const QString& text);
    static double visualXToParagraphX(const QList<ColorChipSlot>& chips, double x);
    static double colorBoxOffsetForColumn(const QList<int>& chipColumns, int column, double chipWidth);

    ScrivelPointerSelectHelper() = delete;
};
