#pragma once
// The definitions of the two encodings: name, split pattern, rank table and
// special tokens, as published.

#include <QList>
#include <QString>

#include <memory>

class MergeableRanks;

struct SpecialToken {
    QString text;
    int id;
};

class CoreBPEConstructor {
public:
    // Each loads its encoding's built-in rank table on the first call (once per
    // process, shared by every later definition); throws TiktokenError if the
    // built-in data is damaged.
    static CoreBPEConstructor cl100kBase();
    static CoreBPEConstructor o200kBase();

    const QString& name() const { return name_; }
    const QString& pattern() const { return pattern_; }
    const std::shared_ptr<const MergeableRanks>& mergeableRanks() const { return mergeableRanks_; }
    // In published order.
    const QList<SpecialToken>& specialTokens() const { return specialTokens_; }

private:
    CoreBPEConstructor(QString name, QString pattern, std::shared_ptr<const MergeableRanks> ranks,
                       QList<SpecialToken> specialTokens);

    QString name_;
    QString pattern_;
    std::shared_ptr<const MergeableRanks> mergeableRanks_;
    QList<SpecialToken> specialTokens_;
};
