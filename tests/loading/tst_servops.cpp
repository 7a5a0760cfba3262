/*
 * Checks TServOp and TServOps against one shared test database by running operations, then reading
 * both the tables and the log file they write. The log points at a temporary directory for the
 * whole run. Logged cuts the log into the texts that follow a given heading, so a test can
 * compare, in order, the statements an operation reported. init truncates every table the tests
 * touch and removes the log before each test. cleanup puts back the global delete limit and
 * autocommit, so no test sees state left by another.
 */
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/codepage.h"
#include "db/dbconnection.h"
#include "loading/servops.h"
#include "testdatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using velmar::test::TestDatabase;

class TestServOps : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created in initTestCase after the log is redirected, and reset in cleanupTestCase only after
    // conn_ is closed.
    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;

    QString LogPath() const { return dir_.filePath(u"velmar.log"_s); }
    QString Log() const
    {
        // Gives an empty string when the file is missing, as it is right after init removed it and
        // before anything is logged; fixedStatements relies on that to prove nothing was logged.
        QFile f(LogPath());
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
    }
    // The texts logged under a heading, in order.
    QStringList Logged(const QString& heading) const
    {
        QStringList texts;
        // A heading matches only on a line of its own, and its text runs up to the next blank
        // line. Example: a heading line, then INSERT ..., then CRLF CRLF yields the one text
        // INSERT .... A heading followed directly by the blank line yields an empty text.
        const QString marker = u"\r\n"_s + heading + u"\r\n"_s;
        const QString log = Log();
        // Searching again from at + 1 finds each later copy of the heading. So a heading written
        // several times gives several texts in log order, which longStatementIsWaitedFor needs.
        for (qsizetype at = log.indexOf(marker); at >= 0; at = log.indexOf(marker, at + 1)) {
            const qsizetype from = at + marker.size();
            texts << log.mid(from, log.indexOf(u"\r\n\r\n"_s, from) - from);
        }
        return texts;
    }
    // A query with no value reads as the text <null>, so expected strings can tell it apart from
    // an empty value.
    QString Value(const QString& sql) { return conn_.QueryValue(sql).value_or(u"<null>"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the database is created, so log writes from then on go into dir_.
        SetLogFileName(LogPath());
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
    }
    void cleanupTestCase()
    {
        // Clears the log file name before the connection closes and dir_ goes away with the
        // fixture.
        SetLogFileName(QString());
        conn_.Close();
        db_.reset();
    }
    // One database for all: each test starts from empty tables and an empty log.
    void init()
    {
        QFile::remove(LogPath());
        // Truncation also restarts the auto-increment counters. Producers inserted by a test
        // therefore get ids 1 and 2, which the detail rows in fixedStatements point at.
        for (const char* table : {"producers", "producer_names", "detail", "price_raw", "providers_prices",
                                  "tmptbl_prdgrp", "provprodgrp_rate"})
            conn_.Execute(u"TRUNCATE TABLE "_s + QLatin1String(table));
    }
    void cleanup()
    {
        // -1 is the no-limit default that the batched tests change.
        App().DeletePriceRawLimit = -1;
        conn_.Execute(u"SET AUTOCOMMIT=1"_s);  // the runs leave it off
    }

    // Kinds 1 to 6 replace the given caption with a fixed text of their own; 0, 7, 8 and the
    // unknown 9 keep the caption they were given.
    void captions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0 keeps its caption") << 0 << u"Шаг шаблона"_s;
        QTest::newRow("1") << 1 << u"Сброс признака новых производителей..."_s;
        QTest::newRow("2") << 2 << u"Обработка слияния производителей..."_s;
        for (int kind = 3; kind <= 6; ++kind)
            QTest::addRow("%d", kind) << kind << u"Проверка номенклатуры деталей..."_s;
        QTest::newRow("7 keeps its caption") << 7 << u"Шаг шаблона"_s;
        QTest::newRow("8 keeps its caption") << 8 << u"Шаг шаблона"_s;
        QTest::newRow("unknown kind keeps its caption") << 9 << u"Шаг шаблона"_s;
    }
    void captions()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        // The constructor alone settles the caption; kind and SQL are kept as passed.
        const TServOp op(quint8(kind), u"Шаг шаблона"_s, u"SELECT 1"_s);
        QCOMPARE(op.Caption, caption);
        QCOMPARE(int(op.Kind), kind);
        QCOMPARE(op.Sql, u"SELECT 1"_s);
    }

    // The Statement kind runs its SQL and logs it under the heading TServOp followed by the
    // caption.
    void statementIsLoggedAndRun()
    {
        const QString sql = u"INSERT INTO producers (prd_name) VALUES ('A')"_s;
        TServOp(TServOp::Statement, u"Шаг"_s, sql).Execute(conn_);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"1"_s);
        QCOMPARE(Logged(u"TServOp Шаг"_s), QStringList{sql});
    }

    void emptyStatementIsLoggedNotRun()
    {
        // Even an empty statement writes its heading, followed by an empty text.
        TServOp(TServOp::Statement, u"Пусто"_s, QString()).Execute(conn_);
        QCOMPARE(Logged(u"TServOp Пусто"_s), QStringList{QString()});
    }

    void longStatementIsWaitedFor()
    {
        // With 50 ms given as the wait step, a half-second statement is logged once and then
        // followed by Waiting for SQL... entries, each under its own copy of the heading. At least
        // two are required.
        TServOp(TServOp::Statement, u"Долго"_s, u"DO SLEEP(0.5)"_s).Execute(conn_, 50ms);
        const QStringList logged = Logged(u"TServOp Долго"_s);
        QCOMPARE(logged.first(), u"DO SLEEP(0.5)"_s);
        QVERIFY2(logged.size() >= 3, qPrintable(logged.join(u'|')));
        for (qsizetype i = 1; i < logged.size(); ++i)
            QCOMPARE(logged[i], u"Waiting for SQL..."_s);
    }

    void statementErrorPropagates()
    {
        // Execute does not catch a database error: it reaches the caller as TDbError.
        QVERIFY_THROWS_EXCEPTION(TDbError, TServOp(TServOp::Statement, u"x"_s, u"DELETE FROM no_such_table"_s).Execute(conn_));
    }

    // left lists the detail codes still present, in the order the query below sorts them, then the
    // isnew flags of producers A and B. Kind 3 drops the empty code, 4 the null code, 5 the row
    // with producer 0 and 6 the row with a null producer; 1 clears both flags, while 2 and 9
    // change nothing. The SQL passed in would empty producers, yet both flags are still listed in
    // every row, so these kinds never run it.
    void fixedStatements_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("left");  // details left, by code, and the isnew flags
        QTest::newRow("1 resets new producers") << 1 << u"<null>,<empty>,a,a,b;0,0"_s;
        QTest::newRow("2 does nothing itself") << 2 << u"<null>,<empty>,a,a,b;1,1"_s;
        QTest::newRow("3 empty codes") << 3 << u"<null>,a,a,b;1,1"_s;
        QTest::newRow("4 null codes") << 4 << u"<empty>,a,a,b;1,1"_s;
        QTest::newRow("5 zero producers") << 5 << u"<null>,<empty>,a,b;1,1"_s;
        QTest::newRow("6 null producers") << 6 << u"<null>,<empty>,a,a;1,1"_s;
        QTest::newRow("9 does nothing") << 9 << u"<null>,<empty>,a,a,b;1,1"_s;
    }
    void fixedStatements()
    {
        QFETCH(int, kind);
        QFETCH(QString, left);
        conn_.Execute(u"INSERT INTO producers (prd_name, isnew) VALUES ('A', 1), ('B', 1)"_s);
        // Five rows, one for each case a kind removes, plus ('a', 1), which every kind keeps.
        conn_.Execute(u"INSERT INTO detail (code, prd_id) VALUES ('', 1), (NULL, 1), ('a', 1), ('a', 0), ('b', NULL)"_s);
        TServOp(quint8(kind), QString(), u"DELETE FROM producers"_s).Execute(conn_);
        // ORDER BY code IS NOT NULL puts the null code first, then the empty code sorts before
        // 'a'. The tie between the two 'a' rows is broken by prd_id descending, and both print as
        // a.
        const QString state =
            Value(u"SELECT GROUP_CONCAT(IF(code IS NULL, '<null>', IF(code = '', '<empty>', code)) ORDER BY code"
                  " IS NOT NULL, code, prd_id DESC) FROM detail"_s) +
            u";"_s + Value(u"SELECT GROUP_CONCAT(isnew ORDER BY prd_id) FROM producers"_s);
        QCOMPARE(state, left);
        // Unlike Statement, these kinds write nothing to the log.
        QVERIFY(Log().isEmpty());
    }

    // Every attachment of the list gets a zero rate for each of the list's (group, producer)
    // pairs that it lacks; existing rates, other lists and unknown brands are left alone.
    void discountRatesRefresh()
    {
        // Worked case: list 10 is attached as 21 and 22, while 23 belongs to list 11. Its groups
        // with a known brand give the pairs (G1,1), (G2,1) and (G1,2); NOBODY has no producer
        // name, and G9 is on list 11. Attachment 21 already has (G1,1) at 7.5, so it gains two
        // zero rates and 22 gains three, six rows in all.
        conn_.Execute(u"INSERT INTO producer_names (prd_id, name) VALUES (1, 'BOSCH'), (2, 'MANN')"_s);
        conn_.Execute(u"INSERT INTO providers_prices (providers_prices_id, provider_id, pricelist_id) VALUES"
                      " (21, 1, 10), (22, 2, 10), (23, 3, 11)"_s);
        conn_.Execute(u"INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES ('BOSCH', 'G1', 10),"
                      " ('BOSCH', 'G2', 10), ('MANN', 'G1', 10), ('NOBODY', 'G3', 10), ('BOSCH', 'G9', 11)"_s);
        conn_.Execute(u"INSERT INTO provprodgrp_rate (percent, providers_prices_id, prodgrp, prd_id) VALUES"
                      " (7.5, 21, 'G1', 1)"_s);
        // For this kind the SQL field carries the price list id.
        TServOp(TServOp::RefreshDiscountRates, u"Скидки"_s, u"10"_s).Execute(conn_);

        QCOMPARE(Value(u"SELECT GROUP_CONCAT(CONCAT(providers_prices_id, ':', prodgrp, ':', prd_id, '=', percent)"
                       " ORDER BY providers_prices_id, prodgrp, prd_id) FROM provprodgrp_rate"_s),
                 u"21:G1:1=7.50,21:G1:2=0.00,21:G2:1=0.00,22:G1:1=0.00,22:G1:2=0.00,22:G2:1=0.00"_s);
        const QStringList logged = Logged(u"TServOp Скидки"_s);
        // One query for the attachments, then a drop, a create and a replace for each of the two
        // attachments: 1 + 3 × 2 = 7.
        QCOMPARE(logged.size(), 7);
        QCOMPARE(logged[0], u"SELECT DISTINCT providers_prices_id FROM providers_prices WHERE pricelist_id = 10"_s);
        QCOMPARE(logged[1], u"DROP TEMPORARY TABLE IF EXISTS tmpgrp_rate;"_s);
        QCOMPARE(logged[2], u"CREATE TEMPORARY TABLE tmpgrp_rate SELECT prodgrp, prd_id FROM provprodgrp_rate"
                            " WHERE providers_prices_id = 21"_s);
        QCOMPARE(logged[3], u"REPLACE INTO provprodgrp_rate ( `percent`, `providers_prices_id`, `prodgrp`, `prd_id` )"
                            " SELECT DISTINCT 0, 21, tt.prodgrp, pn.prd_id FROM `tmptbl_prdgrp` tt inner join"
                            " producer_names pn on pn.name = tt.brand WHERE tt.pricelist_id = 10 AND"
                            " (tt.prodgrp, pn.prd_id) NOT IN ( SELECT prodgrp, prd_id FROM tmpgrp_rate ); "_s);

        // A list attached nowhere changes nothing.
        TServOp(TServOp::RefreshDiscountRates, u"Скидки"_s, u"12"_s).Execute(conn_);
        // List 12 has no providers_prices row, so the first query finds no attachment and the
        // count stays at 6.
        QCOMPARE(Value(u"SELECT COUNT(*) FROM provprodgrp_rate"_s), u"6"_s);
    }

    // List 7 has 12000 rows. At 5000 a time, three deletes remove 5000, 5000 and 2000, and a
    // fourth, removing none, ends the loop, so four limited statements are logged. A limit of -1
    // or 0 gives one statement without LIMIT.
    void batchedDelete_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("statements");
        const QString sql = u"DELETE FROM price_raw WHERE pricelist_id = 7"_s;
        const QString limited = sql + u" LIMIT 5000"_s;
        QTest::newRow("5000 at a time") << 5000 << QStringList{limited, limited, limited, limited};
        QTest::newRow("no limit") << -1 << QStringList{sql};
        QTest::newRow("zero is no limit") << 0 << QStringList{sql};
    }
    void batchedDelete()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, statements);
        // seq_1_to_12000 is a MariaDB sequence table with one row per number from 1 to 12000.
        conn_.Execute(u"INSERT INTO price_raw (pricelist_id, code, prd_name) SELECT 7, seq, 'X' FROM seq_1_to_12000"_s);
        // The list 8 row must survive, since the delete names only list 7.
        conn_.Execute(u"INSERT INTO price_raw (pricelist_id, code, prd_name) VALUES (8, 'other', 'X')"_s);
        App().DeletePriceRawLimit = limit;
        TServOp(TServOp::BatchedStatement, u"Удаление"_s, u"DELETE FROM price_raw WHERE pricelist_id = 7"_s)
            .Execute(conn_);
        QCOMPARE(Logged(u"TServOp Удаление"_s), statements);
        QCOMPARE(Value(u"SELECT GROUP_CONCAT(pricelist_id) FROM price_raw"_s), u"8"_s);
    }

    // In a transaction the rows are deleted by one statement, and the tables end as after
    // the batches the same transaction ran before.
    void batchedDeleteInTheLoad_data()
    {
        // Limits of 2, 5000 and more than the 4000 matching rows must each give the same ending
        // both ways.
        QTest::addColumn<int>("limit");
        QTest::newRow("no limit") << -1;
        QTest::newRow("2 at a time") << 2;
        QTest::newRow("5000 at a time") << 5000;
        QTest::newRow("more than there are") << 20000;
    }
    void batchedDeleteInTheLoad()
    {
        QFETCH(int, limit);
        const QString sql = u"DELETE FROM price_raw WHERE pricelist_id = 7"_s;
        QList<QStringList> ends;
        // The first pass deletes by hand, in batches of limit or at once when limit is not
        // positive; the second hands the delete to TServOp inside a transaction. Both passes must
        // end with the same rows and the same next id.
        for (bool batches : {true, false}) {
            conn_.Execute(u"TRUNCATE TABLE price_raw"_s);
            // 7 + seq % 3 spreads the rows over lists 7, 8 and 9, 4000 each. The NULL row checks
            // that a missing list id is not deleted.
            conn_.Execute(u"INSERT INTO price_raw (pricelist_id, code, prd_name) SELECT 7 + seq % 3, seq, 'X'"
                          " FROM seq_1_to_12000"_s);
            conn_.Execute(u"INSERT INTO price_raw (pricelist_id, code, prd_name) VALUES (NULL, 'none', 'X')"_s);
            QFile::remove(LogPath());
            conn_.BeginTransaction();
            if (batches && limit > 0) {
                // Execute returns the rows affected, so the loop ends at the first batch that
                // removes none.
                while (conn_.Execute(sql + u" LIMIT "_s + QString::number(limit)) > 0) {
                }
            } else if (batches) {
                conn_.Execute(sql);
            } else {
                App().DeletePriceRawLimit = limit;
                TServOp(TServOp::BatchedStatement, u"Удаление"_s, sql).Execute(conn_);
                // Even with a positive limit, one plain statement is logged here.
                QCOMPARE(Logged(u"TServOp Удаление"_s), QStringList{sql});
            }
            conn_.Commit();
            QStringList rows;
            for (TDbQuery q = conn_.Query(u"SELECT pos_id, pricelist_id, code FROM price_raw ORDER BY pos_id"_s);
                 q.Next();)
                rows << q.Text(0) + u'|' + q.Text(1) + u'|' + q.Text(2);
            // One more insert records the next auto-increment id, so the passes must also agree on
            // where the counter stands after the deletes.
            conn_.Execute(u"INSERT INTO price_raw (pricelist_id, code, prd_name) VALUES (9, 'next', 'X')"_s);
            rows << Value(u"SELECT pos_id FROM price_raw WHERE code = 'next'"_s);
            ends << rows;
        }
        QCOMPARE(ends.at(1), ends.at(0));
        // 8000 surviving rows of lists 8 and 9, the NULL row and the next id: 8002 entries.
        QCOMPARE(ends.at(1).size(), 8002);
    }

    // The load's order of things: stage, "SET AUTOCOMMIT=0", the operation; the producer
    // merge is handed to the load; all of it inside the load's transaction.
    void runInsideTheTransaction()
    {
        TServOps ops;
        ops.Add(TServOp(TServOp::Statement, u"Первый"_s, u"INSERT INTO producers (prd_name, isnew) VALUES ('A', 1)"_s));
        ops.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
        ops.Add(TServOp(TServOp::ResetNewProducers, QString(), QString()));
        QCOMPARE(ops.Count(), 3);
        // The fixed caption of kind 2 replaces the empty one it was given.
        QCOMPARE(ops.Item(1).Caption, u"Обработка слияния производителей..."_s);

        QStringList seen;
        TServOpsHooks hooks;
        // Stage fires before each operation and Finished after it; the merge hook fires within
        // kind 2, between the two.
        hooks.Stage = [&](const TServOp& op) { seen << u"stage "_s + op.Caption; };
        hooks.MergeProducers = [&](TDbConnection& c) {
            // Count 1 shows the merge runs after the first insert, on the same connection and in
            // the same open transaction.
            seen << u"merge "_s + Value(u"SELECT COUNT(*) FROM producers"_s);
            QCOMPARE(&c, &conn_);
        };
        hooks.Finished = [&](const TServOp& op) { seen << u"done "_s + QString::number(op.Kind); };
        conn_.BeginTransaction();
        ops.Run(conn_, hooks);
        QCOMPARE(seen, (QStringList{u"stage Первый"_s, u"done 0"_s, u"stage Обработка слияния производителей..."_s,
                                    u"merge 1"_s, u"done 2"_s, u"stage Сброс признака новых производителей..."_s,
                                    u"done 1"_s}));
        QCOMPARE(Value(u"SELECT isnew FROM producers"_s), u"0"_s);
        // Rolling back removes both the insert and the flag reset, so nothing was committed on its
        // own.
        conn_.Rollback();
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"0"_s);

        // Without a merge there is nothing to merge; a terminated load runs nothing more.
        int runs = 0;
        TServOpsHooks stop;
        // ++runs > 1 answers false only on its first call, so the run sees itself terminated from
        // the second check on; the count of 1 shows the first insert still ran.
        stop.Terminated = [&] { return ++runs > 1; };
        ops.Run(conn_, stop);
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"1"_s);
        ops.Clear();
        QCOMPARE(ops.Count(), 0);
    }

    void runStopsAtAnError()
    {
        TServOps ops;
        ops.Add(TServOp(TServOp::Statement, u"a"_s, u"DELETE FROM no_such_table"_s));
        ops.Add(TServOp(TServOp::Statement, u"b"_s, u"INSERT INTO producers (prd_name) VALUES ('A')"_s));
        // The first statement throws and Run passes the error on without running the second, so
        // producers stays empty.
        QVERIFY_THROWS_EXCEPTION(TDbError, ops.Run(conn_));
        QCOMPARE(Value(u"SELECT COUNT(*) FROM producers"_s), u"0"_s);
    }
};

QTEST_GUILESS_MAIN(TestServOps)
#include "tst_servops.moc"
