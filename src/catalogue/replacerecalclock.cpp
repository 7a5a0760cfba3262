/*
 * Supplies the single shared description of the replacement-numbering server lock: its name
 * prefix, its title, the busy text and the refusal text.
 */
#include "catalogue/replacerecalclock.h"

namespace velmar {

const TServerLockKind& TReplaceRecalcLock::Kind()
{
    static const TServerLockKind kind{
        QStringLiteral("velmar_replace_recalc_"), QStringLiteral("Блокировка пересчета замен"),
        QStringLiteral("Пересчет замен в этой базе данных уже выполняет другая копия программы.\n"
                      "Повторите пересчет, когда она его закончит."),
        QStringLiteral("Сервер не выдал блокировку пересчета замен")};
    return kind;
}

}  // namespace velmar
