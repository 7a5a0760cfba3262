/*
 * Supplies the single shared description of the producer-merge server lock: its name prefix, its
 * title, the text for a busy lock and the refusal text.
 */
#include "catalogue/producermergelock.h"

namespace velmar {

const TServerLockKind& TProducerMergeLock::Kind()
{
    static const TServerLockKind kind{
        QStringLiteral("velmar_producer_merge_"), QStringLiteral("Блокировка слияния производителей"),
        QStringLiteral("Слияние производителей в этой базе данных уже выполняет другая копия программы.\n"
                      "Повторите слияние, когда она его закончит."),
        QStringLiteral("Сервер не выдал блокировку слияния производителей")};
    return kind;
}

}  // namespace velmar
