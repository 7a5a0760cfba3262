#pragma once

#include "catalogue/producer.h"

#include <QList>

namespace velmar {

// A merge of Superfluous into Target. Both are copies of their own: a pair shares
// nothing with the lists it was chosen from.
class TPairOfProducers {
public:
    TPairOfProducers(const TProducer& superfluous, const TProducer& target)
        : Superfluous(superfluous), Target(target)
    {
    }

    // "superfluous ---> target", the text of the pair in the lists and the progress window.
    QString DisplayText() const;

    TProducer Superfluous;
    TProducer Target;
};

// The pairs of one merge, in the order they are merged; the list owns them.
class TPairOfProducersList {
public:
    void Add(const TPairOfProducers& pair) { pairs_.append(pair); }
    qsizetype Count() const { return pairs_.size(); }
    const TPairOfProducers& Item(qsizetype i) const { return pairs_[i]; }
    void Clear() { pairs_.clear(); }

private:
    QList<TPairOfProducers> pairs_;
};

}  // namespace velmar
