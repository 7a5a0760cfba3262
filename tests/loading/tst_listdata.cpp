/*
 * Tests TListData through a small TestList kind, covering several areas. These are how list-id
 * field names are derived, how a post-load SQL template becomes service operations, how insert
 * column lists and value tuples are built from an in-memory cursor, how the per-session work table
 * is created and counted on a test database, and how list settings round-trip through a list
 * record. TestList adds four columns in its constructor and exposes its template directory, so
 * each slot builds its own list over a fresh TListRecord. The cleanup slot clears the operator
 * prompts and automation that some slots install, so later slots start without them.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/operatorprompts.h"
#include "columns/listrecord.h"
#include "db/dbconnection.h"
#include "loading/listdata.h"
#include "memorycursor.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using velmar::test::MemoryCursor;
using velmar::test::TestDatabase;

namespace {

// A small list kind: a code, a producer, a name and a price, as the real kinds build them.
class TestList : public TListData {
public:
    // Columns are added in the order code, producer, name, price. That order is the order of the
    // insert column list that tuplesAndKeys expects ("code, producer, price_prov" once name is
    // dropped).
    explicit TestList(TListRecord* record, std::unique_ptr<TFileData> file = nullptr)
        : TListData(record, std::move(file))
    {
        code = AddColumn(QStringLiteral("code"), QStringLiteral("char(50) default NULL"), 3);
        producer = AddColumn(QStringLiteral("producer"), QStringLiteral("char(40) default NULL"), 4);
        name = AddColumn(QStringLiteral("name"), QStringLiteral("char(80) default NULL"), 1);
        price = AddColumn(QStringLiteral("price_prov"), QStringLiteral("decimal(15,2) default NULL"), 1);
        // As a number column, price is written unquoted by BuildValuesTuple. In the test "1
        // 234,50" becomes 1234.50 and an empty cell becomes NULL.
        price->DataType = TSelCol::NumberType;
    }
    QString GetListTableName() const override { return QStringLiteral("pricelist"); }
    // workTableAndChecks expects this to report true when the work table holds more distinct
    // producers than codes.
    bool IsProducerCountSuspicious(TDbConnection& c) override { return CountDistinctCheck(c, code, producer); }
    QString GetTemplatesDir() const override { return templates; }

    // FileColumn defaults to the upper-cased work-table name, so "price_prov" is read from the
    // cursor column "PRICE_PROV". The returned pointer is the one Columns.Add hands back, and the
    // list keeps the column.
    TSelCol* AddColumn(const QString& tmpName, const QString& type, quint8 role)
    {
        auto col = std::make_unique<TSelCol>();
        col->TmpName = tmpName;
        col->TmpType = type;
        col->Role = role;
        col->FileColumn = tmpName.toUpper();
        return Columns.Add(std::move(col));
    }

    TSelCol* code;
    TSelCol* producer;
    TSelCol* name;
    TSelCol* price;
    QString templates;
};

// Stands in for the operator: each box is kept as "caption|text" and answered with Ok, so a slot
// can check what would have been shown.
class RecordingPrompts : public IOperatorPrompts {
public:
    int MessageBox(const QString& text, const QString& caption, unsigned, int) override
    {
        texts << caption + QLatin1Char('|') + text;
        return id::Ok;
    }
    QStringList texts;
};

}  // namespace

class TestListData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // missingTemplate installs prompts that live on its stack and an automation object. Both are
    // cleared here so no later slot reaches a destroyed prompts object or runs unattended.
    void cleanup()
    {
        SetOperatorPrompts(nullptr);
        App().automation.reset();
    }

    void listIdFieldNames()
    {
        // provider_article_lists maps to the short "prl_id", and detaillist gets its name plus
        // "_id". A name outside the known set raises a TError, checked below.
        QCOMPARE(TListData::GetListIdFieldName(QStringLiteral("provider_article_lists")), QStringLiteral("prl_id"));
        QCOMPARE(TListData::GetListIdFieldName(QStringLiteral("detaillist")), QStringLiteral("detaillist_id"));
        // The log file is set around the throwing call and cleared again afterwards, so the error
        // has a log to go to only within this slot.
        SetLogFileName(dir_.filePath(QStringLiteral("velmar.log")));
        try {
            TListData::GetListIdFieldName(QStringLiteral("pricelists"));
            QFAIL("no error");
        } catch (const TError& e) {
            QCOMPARE(e.Message(), QStringLiteral("TListData::GetListIdFieldName: 'pricelists' - неизвестное имя таблицы"));
        }
        SetLogFileName(QString());
    }

    void templateOperations()
    {
        TListRecord record;
        TestList list(&record);
        // SessionId 42 names the work table upload_session_42. The template's placeholder table
        // name, written here in upper and lower case, is replaced by that name in both spellings.
        list.SessionId = 42;
        list.templates = dir_.path();
        // The spaces around the template name are trimmed, since the file is found as after.sql.
        list.PostTemplate = QStringLiteral(" after.sql ");
        QFile file(dir_.filePath(QStringLiteral("after.sql")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The template is split at lines starting with "#": the text after "#" captions the next
        // statement, and the first block has no caption. A bare "#" at the end adds no empty
        // operation, since three operations are expected.
        file.write("DELETE FROM VELMAR_DATAFILETMP WHERE code IS NULL;\n"
                   "# Обновление цен \n"
                   "UPDATE velmar_datafiletmp SET price_prov = 0\n"
                   "WHERE price_prov < 0;\n"
                   "#\n");
        file.close();
        // Two template statements plus the kind's own ResetNewProducers operation give 3.
        QCOMPARE(list.PrepareServOps(), 3);
        QCOMPARE(list.ServOps.Item(0).Caption, QString());
        QCOMPARE(list.ServOps.Item(0).Sql, QStringLiteral("DELETE FROM upload_session_42 WHERE code IS NULL;\n"));
        QCOMPARE(list.ServOps.Item(1).Caption, QStringLiteral("Обновление цен"));
        QCOMPARE(list.ServOps.Item(1).Sql,
                 QStringLiteral("UPDATE upload_session_42 SET price_prov = 0\nWHERE price_prov < 0;\n"));
        // The kind's operation comes after the template's statements.
        QCOMPARE(list.ServOps.Item(2).Kind, TServOp::ResetNewProducers);
    }

    void missingTemplate_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("reported");
        // With no command line an operator is at hand and the missing file is reported. A command
        // line naming a list and connection makes the run unattended, and nothing is shown.
        QTest::newRow("operator at hand") << QString() << true;
        QTest::newRow("unattended run") << QStringLiteral("detaillist_id=1,connection=Demo") << false;
    }
    void missingTemplate()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, reported);
        App().automation = std::make_unique<Automatize>(commandLine);
        RecordingPrompts prompts;
        SetOperatorPrompts(&prompts);
        TListRecord record;
        TestList list(&record);
        list.templates = dir_.path();
        list.PostTemplate = QStringLiteral("missing.sql");
        QCOMPARE(list.PrepareServOps(), 1);  // the load goes on with the kind's own operations
        // The box text ends with the full path of the missing template between the quote marks of
        // the message.
        QCOMPARE(prompts.texts.size(), reported ? 1 : 0);
        if (reported)
            QVERIFY(prompts.texts[0].endsWith(QStringLiteral("|Файл  `") + dir_.filePath(QStringLiteral("missing.sql")) +
                                              QStringLiteral("`  не найден!")));
    }

    void tuplesAndKeys()
    {
        TListRecord record;
        TestList list(&record);
        // A row whose code is blank or only spaces produces no tuple at all.
        list.code->SkipRowIfEmpty = true;
        // A FileColumn of "Null" takes the column out of the insert list, which is why name is
        // missing at the next check.
        list.name->FileColumn = QStringLiteral("Null");  // not taken from the file
        // PrepareColumns must run before the insert list and tuples are built.
        list.PrepareColumns();
        QCOMPARE(list.BuildInsertColumnList(), QStringLiteral("code, producer, price_prov"));

        MemoryCursor rows({QStringLiteral("CODE"), QStringLiteral("PRODUCER"), QStringLiteral("PRICE_PROV")},
                          {{QStringLiteral("OC90"), QStringLiteral("MAHLE"), QStringLiteral("1 234,50")},
                           {QStringLiteral("  "), QStringLiteral("MAHLE"), QStringLiteral("5")},
                           {QStringLiteral("X1"), QStringLiteral("KNECHT"), QString()}});
        QVERIFY(rows.Next());
        // Text cells are quoted, and the price loses its space grouping and takes a decimal point:
        // "1 234,50" becomes 1234.50.
        QCOMPARE(list.BuildValuesTuple(rows), QStringLiteral("'OC90', 'MAHLE', 1234.50"));
        QVERIFY(rows.Next());
        QCOMPARE(list.BuildValuesTuple(rows), QString());  // no code: the row is skipped
        // The cursor is not advanced, so the same blank-code row is built again. With
        // UseDefaultIfEmpty, DefaultValue is inserted as it stands, so it carries its own quotes.
        list.code->UseDefaultIfEmpty = true;
        list.code->DefaultValue = QStringLiteral("'-'");
        QCOMPARE(list.BuildValuesTuple(rows), QStringLiteral("'-', 'MAHLE', 5"));
        QVERIFY(rows.Next());
        // An empty price cell becomes NULL, not 0 or an empty string.
        QCOMPARE(list.BuildValuesTuple(rows), QStringLiteral("'X1', 'KNECHT', NULL"));
    }

    void workTableAndChecks()
    {
        // Needs a live test database; the work table and price_raw live there.
        TestDatabase db;
        TDbConnection conn;
        conn.Open(db.connectionString());
        SetLogFileName(dir_.filePath(QStringLiteral("velmar.log")));
        TListRecord record;
        TestList list(&record);
        list.SessionId = 7;
        // ListId 3 restricts price_raw comparisons to pricelist 3, so the row of pricelist 4 below
        // is not counted.
        list.ListId = 3;
        // A constant producer still has its column (and index) in the work table.
        list.producer->UseConstant = true;
        list.producer->ConstantName = QStringLiteral("O'NEIL");
        // The index on the producer column is expected to be named <work table>_producerIdx.
        list.CreateTempTable(conn);
        QCOMPARE(conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                                                "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'upload_session_7' AND "
                                                "INDEX_NAME = 'upload_session_7_producerIdx'")),
                 QStringLiteral("1"));
        list.CreateTempTable(conn);  // already there: no error

        // Pricelist 3 holds A at 10 and B and C at 0. The row of pricelist 4 is there to be
        // excluded.
        conn.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov) VALUES "
                                    "(3, 'A', 'O''NEIL', 10), (3, 'B', 'O''NEIL', 0), (3, 'C', 'O''NEIL', 0),"
                                    "(4, 'A', 'O''NEIL', 99)"));
        // Against the stored prices these rows give a rise of 10% for A, B from 0 to 5, C
        // unchanged, and D with no price.
        conn.Execute(QStringLiteral("INSERT INTO upload_session_7 (code, price_prov) VALUES "
                                    "('A', 11), ('B', 5), ('C', 0), ('D', NULL)"));
        // These counts follow from the rows: 4 loaded, 3 in price_raw for list 3, 3 codes present
        // in both, and 1 NULL price (D).
        QCOMPARE(list.CountLoadedPositions(conn), 4);
        QCOMPARE(list.CountPriceRawPositions(conn), 3);
        QCOMPARE(list.CountExistingPositions(conn), 3);
        QCOMPARE(list.CountNullPrices(conn), 1);
        // The average is returned as a percentage: (10% + 100% + 0%) / 3 = 36.67, and times 100
        // rounds to 3667.
        QCOMPARE(qRound(list.GetAveragePriceChange(conn) * 100), 3667);  // (0.1 + 1 + 0) / 3

        // More distinct producers than codes looks like swapped columns.
        list.producer->UseConstant = false;
        // All codes become 'A', and producers become "P" followed by the price; D's NULL price
        // gives a NULL producer. That leaves three distinct producers against one code.
        conn.Execute(QStringLiteral("UPDATE upload_session_7 SET code = 'A', producer = CONCAT('P', price_prov)"));
        QVERIFY(list.IsProducerCountSuspicious(conn));
        SetLogFileName(QString());
    }

    void settingsRoundTrip()
    {
        TestDatabase db;
        TDbConnection conn;
        conn.Open(db.connectionString());
        conn.Execute(QStringLiteral("INSERT INTO pricelist (pricelist_id, name, tablename, skipstr_num) "
                                    "VALUES (3, 'p', ' Лист1$ ', 2)"));
        TListRecord record;
        // Loads pricelist row 3 with its padded table name and skip count 2 into the record.
        record.Load(conn, QStringLiteral("pricelist"), QStringLiteral("pricelist_id"), 3);
        // Each pair is a data file and the skip count expected in the database after saving
        // SkipRows = 3. The spreadsheet file keeps 3, while the .mdb file stores 0.
        for (const auto& [file, skip] : {std::pair{QStringLiteral("/d/price.xls"), 3},
                                         std::pair{QStringLiteral("/d/base.mdb"), 0}}) {
            TestList list(&record, std::make_unique<TFileData>(file, QVariant()));
            // The constructor's columns are cleared so that only list-level settings take part in
            // the load and save.
            list.Columns.Clear();
            list.LoadSettings();
            // The stored table name ' Лист1$ ' comes back trimmed.
            QCOMPARE(list.TableName, QStringLiteral("Лист1$"));
            list.SkipRows = 3;
            list.SaveSettings();
            // Post writes the record's changed values back to the pricelist row that the query
            // below reads.
            record.Post(conn);
            QCOMPARE(conn.QueryValue(QStringLiteral("SELECT skipstr_num FROM pricelist")), QString::number(skip));
        }
    }
};

QTEST_GUILESS_MAIN(TestListData)
#include "tst_listdata.moc"
