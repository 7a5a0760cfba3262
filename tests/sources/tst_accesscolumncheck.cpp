/*
 * Tests RepairAccessColumnName and RepairAccessColumnNames. Columns of copied Access fixtures are
 * renamed in place to bad names of the same length. The check then renames them in the copy,
 * returns false when a rename collides or a table cannot be read, and logs each such case in
 * Russian. Files it cannot open raise a TSourceError with a fixed prefix. Results are confirmed by
 * reading the column names back with TAccessReader and LoadAccessColumnRenames. init points the
 * log at logDir_, and cleanup deletes it so each test sees only its own entries.
 */
#include "accessfixture.h"

#include "base/applog.h"
#include "base/codepage.h"
#include "sources/accesscolumncheck.h"
#include "sources/accessreader.h"

#include <QDir>
#include <QTest>

using namespace velmar;
using namespace velmar::test;

namespace {

QString ConnectionString(const QString& file)
{
    // The check gets the database file from the Data Source part of this Jet connection string.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file
           + QStringLiteral(";Extended Properties=;Persist Security Info=False;");
}

QStringList Columns(const QString& file, const QString& table)
{
    // A new reader is opened for each call, so it sees the file as it now is on disk.
    TAccessReader reader(file);
    return reader.OpenTable(table)->ColumnNames();
}

QString ReadLog(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
}

}  // namespace

class TestAccessColumnCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void repairedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("repaired");
        // Blanks are removed, and the comma and the dot each become '_'.
        QTest::newRow("blank comma dot") << QStringLiteral("Цена, руб.") << QStringLiteral("Цена_руб_");
        // Names are cut to 18 characters.
        QTest::newRow("25 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY")
                                       << QStringLiteral("ABCDEFGHIJKLMNOPQR");
        // Blanks are removed first and the result is then cut to 18 characters, giving
        // "Кодпроизводителято". Cutting first would keep only 16 letters.
        QTest::newRow("cut after the repair") << QStringLiteral("Код производителя товара")
                                              << QStringLiteral("Кодпроизводителято");
        QTest::newRow("good name") << QStringLiteral("Артикул") << QStringLiteral("Артикул");
        // A name made only of blanks repairs to an empty string.
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    }
    void repairedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, repaired);
        QCOMPARE(RepairAccessColumnName(name), repaired);
    }

    void init()
    {
        QVERIFY(logDir_.isValid());
        SetLogFileName(logDir_.filePath(QStringLiteral("velmar.log")));
    }
    void cleanup()
    {
        // Resets the log file name and then deletes this test's log, so goodNamesAreLeftAlone can
        // expect an empty log.
        SetLogFileName(QString());
        QFile::remove(logDir_.filePath(QStringLiteral("velmar.log")));
    }

    void repairsTheCopyAndLogsWhatItCannot()
    {
        // Column names as suppliers write them, in place of col2 .. col6.
        QTemporaryDir dir;
        const QString file = CopyAccessFixture(dir, QStringLiteral("V2003-numeric.mdb"), QStringLiteral("price.mdb"));
        QVERIFY(!file.isEmpty());
        // Each count above zero shows that the old name was found in the copy. Replacement names
        // keep the same length, as ReplaceStoredName requires.
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col2"), QStringLiteral("a b.")) > 0);
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col3"), QStringLiteral("x.y1")) > 0);
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col4"), QStringLiteral("x,y1")) > 0);
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col5"), QStringLiteral("Цена")) > 0);
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col6"), QStringLiteral("Ц р.")) > 0);
        const QString cs = ConnectionString(file);

        // "x,y1" would become the "x_y1" that "x.y1" has just become: that rename fails.
        QCOMPARE(RepairAccessColumnNames(cs), false);
        // col1 and col7 stay as they are. "x,y1" keeps its name because its repair would clash
        // with "x_y1". "Цена" is already valid.
        const QStringList repaired{QStringLiteral("col1"), QStringLiteral("ab_"), QStringLiteral("x_y1"),
                                   QStringLiteral("x,y1"), QStringLiteral("Цена"), QStringLiteral("Цр_"),
                                   QStringLiteral("col7")};
        QCOMPARE(Columns(file, QStringLiteral("test")), repaired);
        const QString log = ReadLog(logDir_.filePath(QStringLiteral("velmar.log")));
        // The log heading must name both the column and the table and give the whole connection
        // string.
        const QString heading = QStringLiteral("Не удаётся переименовать столбец \"x,y1\" на \"x_y1\" в таблице \"test\" "
                                               "(тип \"TABLE\").\nСтрока подключения: \"")
                                + cs + u'"';
        QVERIFY2(log.contains(heading), qPrintable(log));
        // Only the single failed rename is logged.
        QCOMPARE(log.count(QStringLiteral("Не удаётся переименовать")), 1);

        // The values stay where they were; only the names change.
        auto cursor = TAccessReader(file).OpenTable(QStringLiteral("test"));
        // The first row's value under "Цр_" (formerly col6) must still be "-1".
        QVERIFY(cursor->Next());
        QCOMPARE(cursor->Value(QStringLiteral("Цр_")), QStringLiteral("-1"));

        // A second check of the same copy finds the repaired names and the same conflict.
        QCOMPARE(RepairAccessColumnNames(cs), false);
        QCOMPARE(Columns(file, QStringLiteral("test")), repaired);
    }

    void goodNamesAreLeftAlone()
    {
        QTemporaryDir dir;
        const QString file = CopyAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!file.isEmpty());
        // With nothing to rename, the result is true, no ".columns" file is written, the renames
        // list is empty and nothing is logged.
        QCOMPARE(RepairAccessColumnNames(ConnectionString(file)), true);
        QVERIFY(!QFile::exists(file + QStringLiteral(".columns")));
        QVERIFY(LoadAccessColumnRenames(file).isEmpty());
        QCOMPARE(ReadLog(logDir_.filePath(QStringLiteral("velmar.log"))), QString());
    }

    void msysTablesAreNotExamined()
    {
        // MSysCompactError is an ordinary table by its flags; a bad name in it stays.
        QTemporaryDir dir;
        const QString file = CopyAccessFixture(dir, QStringLiteral("V2007-numeric.accdb"));
        QVERIFY(!file.isEmpty());
        // A count of exactly 1 shows "ErrorCode" occurs once, in MSysCompactError. The renames
        // list below holds only "test", so that table was skipped.
        QCOMPARE(ReplaceStoredName(file, QStringLiteral("ErrorCode"), QStringLiteral("Error.ode")), 1);
        QVERIFY(ReplaceStoredName(file, QStringLiteral("col7"), QStringLiteral("c ol")) > 0);
        QCOMPARE(RepairAccessColumnNames(ConnectionString(file)), true);
        const TAccessColumnRenames renames = LoadAccessColumnRenames(file);
        QCOMPARE(renames.keys(), QList<QString>{QStringLiteral("test")});
        // The renames map goes from table to old name to new name: "c ol" became "col".
        QCOMPARE(renames.value(QStringLiteral("test")).value(QStringLiteral("c ol")), QStringLiteral("col"));
    }

    void unreadableTableIsLoggedAndMakesTheResultFalse()
    {
        QTemporaryDir dir;
        const QString file = CopyAccessFixture(dir, QStringLiteral("V2003-numeric.mdb"));
        QVERIFY(!file.isEmpty());
        QFile f(file);
        // Overwrites one byte at offset 26 * 4096 = 106496 in the copy. After this, the check is
        // expected to fail to read the properties of the table "test".
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(26 * 4096) && f.write("\x01", 1) == 1);
        f.close();
        // An unreadable table makes the result false and writes a log entry instead of throwing.
        QCOMPARE(RepairAccessColumnNames(ConnectionString(file)), false);
        const QString log = ReadLog(logDir_.filePath(QStringLiteral("velmar.log")));
        QVERIFY2(log.contains(QStringLiteral("Не удаётся получить доступ к свойствам таблицы \"test\"")),
                 qPrintable(log));
    }

    void damagedOrEncryptedFileSaysSo()
    {
        QTemporaryDir dir;
        const QString file = ScrambledAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!file.isEmpty());
        QString message;
        try {
            RepairAccessColumnNames(ConnectionString(file));
        } catch (const TSourceError& e) {
            message = e.Message();
        }
        // The path in the message uses native separators.
        QCOMPARE(message, QStringLiteral("Ошибка при проверке имён колонок в mdb файле: Не удаётся прочитать список "
                                         "таблиц базы данных \"%1\": файл повреждён или зашифрован.")
                              .arg(QDir::toNativeSeparators(file)));
    }

    void fileThatCannotBeCheckedRaises_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // An .ods is handed to the Access check as any unknown extension is.
        QTest::newRow("spreadsheet") << QStringLiteral("prices.ods") << QByteArray("PK\x03\x04 not an Access file")
                                     << QStringLiteral("Файл \"%1\" не является базой данных Access или повреждён.");
        QTest::newRow("missing") << QStringLiteral("gone.mdb") << QByteArray()
                                 << QStringLiteral("Не найден файл базы данных \"%1\".");
    }
    void fileThatCannotBeCheckedRaises()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        // The "missing" row has no content, so no file is written and the check finds nothing at
        // that path.
        if (!content.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QString message;
        try {
            RepairAccessColumnNames(ConnectionString(file));
        } catch (const TSourceError& e) {
            message = e.Message();
        }
        // What is wrong with the file, after the check's own prefix.
        QCOMPARE(message, QStringLiteral("Ошибка при проверке имён колонок в mdb файле: ") +
                              reason.arg(QDir::toNativeSeparators(file)));
    }

private:
    // Created once for the whole test object, so every test's log goes to the same directory.
    QTemporaryDir logDir_;
};

QTEST_GUILESS_MAIN(TestAccessColumnCheck)
#include "tst_accesscolumncheck.moc"
