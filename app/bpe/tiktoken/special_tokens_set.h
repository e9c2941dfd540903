#pragma once
// A choice of special tokens by text. The set holding exactly the one text
// "all" stands for every special token of the encoding.

#include <QSet>
#include <QString>

class SpecialTokensSet {
public:
    static SpecialTokensSet all() { return SpecialTokensSet({QStringLiteral("all")}); }
    static SpecialTokensSet empty() { return SpecialTokensSet({}); }
    static SpecialTokensSet custom(QSet<QString> texts) { return SpecialTokensSet(std::move(texts)); }

    bool isAll() const { return texts_.size() == 1 && texts_.contains(QStringLiteral("all")); }
    bool isEmpty() const { return texts_.isEmpty(); }
    const QSet<QString>& texts() const { return texts_; }
    // Whether `text`, a special token of the encoding, is in this choice.
    bool includes(const QString& text) const { return isAll() || texts_.contains(text); }

private:
    explicit SpecialTokensSet(QSet<QString> texts) : texts_(std::move(texts)) {}

    QSet<QString> texts_;
};
