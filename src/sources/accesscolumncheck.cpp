/*
 * Repairs the column names of an Access file that libmdb can only read. RepairAccessColumnNames
 * opens the file with TAccessReader, computes new names with RepairAccessColumnName, and records
 * them in a JSON file beside the database, which LoadAccessColumnRenames reads back. Renames are
 * keyed by the name stored in the database, so each run starts from the names already presented
 * and adds to the same record, which SaveRenames rewrites whole.
 */
#include "sources/accesscolumncheck.h"

#include "base/applog.h"
#include "sources/accessreader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace velmar {

namespace {

constexpr int kMaxColumnName = 18;

QString RenamesFile(const QString& file)
{
    return file + QStringLiteral(".columns");
}

void SaveRenames(const QString& file, const TAccessColumnRenames& renames)
{
    QJsonObject tables;
    for (auto table = renames.cbegin(); table != renames.cend(); ++table) {
        QJsonObject columns;
        for (auto column = table->cbegin(); column != table->cend(); ++column)
            columns.insert(column.key(), column.value());
        // Tables without renames are left out of the JSON.
        if (!columns.isEmpty())
            tables.insert(table.key(), columns);
    }
    // QSaveFile replaces the old record only on commit, so a failed write leaves it as it was.
    QSaveFile out(RenamesFile(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(tables).toJson()) < 0 || !out.commit())
        throw TSourceError(QStringLiteral("Не удаётся записать файл \"%1\": %2")
                               .arg(QDir::toNativeSeparators(out.fileName()), out.errorString()));
}

// The file name after "Data Source=" in a provider connection string.
QString DataSource(const QString& connectionString)
{
    const QLatin1String key("Data Source=");
    const qsizetype at = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + key.size();
    // The next property ends the file name; a ";" inside the name is kept.
    qsizetype to = connectionString.indexOf(QLatin1String(";Extended Properties="), from, Qt::CaseInsensitive);
    if (to < 0)
        to = connectionString.indexOf(u';', from);
    return connectionString.mid(from, to < 0 ? -1 : to - from).trimmed();
}

// Why a column cannot take the new name, as the database would refuse it; "" if it can.
QString RenameRefusal(const QStringList& columns, qsizetype column, const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("Имя столбца не может быть пустым.");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Duplicates are found without regard to case, so Price and PRICE collide.
        if (i != column && columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("В таблице уже есть столбец \"%1\".").arg(columns[i]);
    }
    return QString();
}

}  // namespace

QString RepairAccessColumnName(const QString& name)
{
    QString repaired = name;
    // Example: Sale price, net loses its blanks and gets an underscore for the comma, giving
    // Saleprice_net; a result longer than 18 UTF-16 units is cut.
    repaired.remove(u' ');
    repaired.replace(u'.', u'_');
    repaired.replace(u',', u'_');
    return repaired.left(kMaxColumnName);
}

TAccessColumnRenames LoadAccessColumnRenames(const QString& file)
{
    TAccessColumnRenames renames;
    QFile in(RenamesFile(file));
    if (!in.open(QIODevice::ReadOnly))
        return renames;
    // A missing file, or text that is not a JSON object, gives no renames; a value that is not a
    // string becomes an empty name.
    const QJsonObject tables = QJsonDocument::fromJson(in.readAll()).object();
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        const QJsonObject columns = table.value().toObject();
        for (auto column = columns.begin(); column != columns.end(); ++column)
            renames[table.key()].insert(column.key(), column.value().toString());
    }
    return renames;
}

bool RepairAccessColumnNames(const QString& connectionString)
{
    const QString file = DataSource(connectionString);
    try {
        // A file that cannot be opened at all (missing, damaged, encrypted, no database):
        // the reader's own message after the prefix says what is wrong with it.
        TAccessReader reader(file);
        // Renames already recorded for this copy are the starting point, so a second check neither
        // repeats nor undoes them.
        TAccessColumnRenames renames = LoadAccessColumnRenames(file);
        bool result = true;
        bool renamed = false;
        for (const TAccessReader::TCatalogTable& table : reader.CatalogTables()) {
            // Any name containing MSys is skipped, not only names starting with it.
            if (table.name.contains(QLatin1String("MSys")))
                continue;
            QStringList stored;
            try {
                stored = reader.StoredColumnNames(table.name);
            } catch (const TSourceError& e) {
                WriteAppLog(QStringLiteral("Не удаётся получить доступ к свойствам таблицы \"") + table.name
                                + QStringLiteral("\""),
                            e.Message());
                result = false;
                continue;
            }
            // The names as this copy has them now: a copy may be checked more than once.
            QStringList current;
            // stored and current stay index-aligned; renames are looked up and recorded by the
            // stored name.
            for (const QString& name : stored)
                current.append(renames.value(table.name).value(name, name));
            for (qsizetype i = 0; i < current.size(); ++i) {
                const QString repaired = RepairAccessColumnName(current[i]);
                if (repaired == current[i])
                    continue;
                const QString refusal = RenameRefusal(current, i, repaired);
                if (!refusal.isEmpty()) {
                    WriteAppLog(QStringLiteral("Не удаётся переименовать столбец \"") + current[i]
                                    + QStringLiteral("\" на \"") + repaired + QStringLiteral("\" в таблице \"")
                                    + table.name + QStringLiteral("\" (тип \"") + table.type
                                    + QStringLiteral("\").\nСтрока подключения: \"") + connectionString
                                    + QStringLiteral("\""),
                                refusal);
                    result = false;
                    continue;
                }
                // The name is updated at once, so later columns of the same table are checked
                // against it.
                current[i] = repaired;
                renames[table.name].insert(stored[i], repaired);
                renamed = true;
            }
        }
        // The record is written only when this run added a rename.
        if (renamed)
            SaveRenames(file, renames);
        return result;
    } catch (const TSourceError& e) {
        throw TSourceError(QStringLiteral("Ошибка при проверке имён колонок в mdb файле: ") + e.Message());
    }
}

}  // namespace velmar
