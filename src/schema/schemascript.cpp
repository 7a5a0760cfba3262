/*
 * Turns the bundled SQL schema scripts into single statements. SchemaStatements reads the loader's
 * or the shop's script from the Qt resources and passes its text to SplitSqlScript. That function
 * drops blank lines and whole-line comments, and cuts a statement at each line that ends in a
 * semicolon.
 */
#include "schema/schemascript.h"

#include <QFile>

namespace velmar::schema {

QStringList SplitSqlScript(const QString& script)
{
    QStringList statements;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Only a semicolon at a line's end closes a statement, and it is dropped: "CREATE TABLE t
        // (a int);" becomes "CREATE TABLE t (a int)".
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        if (!current.isEmpty())
            current += QLatin1Char('\n');
        current += line;
        if (line.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            statements << current.trimmed();
            current.clear();
        }
    }
    // A last statement without a semicolon is kept.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

QStringList SchemaStatements(SchemaDatabase which)
{
    QFile file(which == SchemaDatabase::Loader ? QStringLiteral(":/schema/velmar.sql")
                                               : QStringLiteral(":/schema/shop.sql"));
    // A resource that cannot be opened gives an empty list, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SplitSqlScript(QString::fromUtf8(file.readAll()));
}

}  // namespace velmar::schema
