#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// The rules of the producer dictionary that need no window. A name (a producer's own or a
// synonym) belongs to one producer: the loaders map a file's producer text by it.

// Why a producer may not take that name; empty when it may. prdId: the producer being
// edited, empty for a new one (its own synonyms are allowed).
QString ProducerNameRefusal(TDbConnection& connection, const QString& name, const QString& prdId);

// Why the producer prdId may not take that synonym; empty when it may.
QString SynonymRefusal(TDbConnection& connection, const QString& name, const QString& prdId);

// Why the producer may not be deleted (it still has parts); empty when it may.
QString ProducerDeleteRefusal(TDbConnection& connection, const QString& prdId);

// Deletes the producer and its synonyms in one transaction; throws TDbError after rolling back.
void DeleteProducer(TDbConnection& connection, const QString& prdId);

// The producer's name, the one synonym that cannot be removed from its list.
QString ProducerName(TDbConnection& connection, const QString& prdId);

// Deletes every part of the producer ("Очистить") and commits; throws TDbError.
void ClearProducerParts(TDbConnection& connection, const QString& prdId);

}  // namespace velmar
