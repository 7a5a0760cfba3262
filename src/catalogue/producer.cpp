/*
 * Copies one result row into a TProducer. prd_oem is true only when the column holds exactly 1.
 */
#include "catalogue/producer.h"

#include "db/dbconnection.h"

namespace velmar {

TProducer TProducer::FromRow(const TDbQuery& row)
{
    TProducer p;
    p.prd_id = qint32(row.Int(QStringLiteral("prd_id")));
    p.prd_name = row.Text(QStringLiteral("prd_name"));
    p.prd_full_name = row.Text(QStringLiteral("prd_full_name"));
    p.prd_oem = row.Int(QStringLiteral("prd_oem")) == 1;
    return p;
}

}  // namespace velmar
