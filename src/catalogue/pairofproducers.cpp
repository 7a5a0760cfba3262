/*
 * Builds a pair's display text from the two producers' short names.
 */
#include "catalogue/pairofproducers.h"

namespace velmar {

QString TPairOfProducers::DisplayText() const
{
    return Superfluous.prd_name + QStringLiteral(" ---> ") + Target.prd_name;
}

}  // namespace velmar
