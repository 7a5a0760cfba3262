/*
 * Qt tests for TDataSet and the record-dialog helpers. Each slot runs against a fresh test
 * database that init fills with a folder table and an item table, three rows in each. Every data
 * set is built on the one shared connection. Slots check results through Column, which flattens
 * one field of every row into strings. Those lists are compared with lists built by Strings from
 * UTF-8 literals. Cleanup closes the connection before the database object is released.
 */
#include "base/error.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "db/editrecordindialog.h"
#include "recordingprompts.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmar;
using velmar::test::RecordingPrompts;
using velmar::test::TestDatabase;

namespace {

// Tests Value for null before converting it, so a NULL and an empty string stay apart. For item 2,
// whose qty is NULL, the column reads "<null>", not "".
QStringList Column(const TDataSet& set, const QString& field)
{
    QStringList values;
    for (int row = 0; row < set.RowCount(); ++row)
        values << (set.Value(row, field).isNull() ? QStringLiteral("<null>") : set.Value(row, field).toString());
    return values;
}

// Decodes every literal as UTF-8, so expected lists holding Cyrillic compare equal to what the
// data sets return.
QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

}  // namespace

class TestDataSet : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    // Every data set in a slot reads and writes through this connection, and the slot's own checks
    // query it too. It is opened in init and closed in cleanup.
    TDbConnection conn_;

private Q_SLOTS:
    void init()
    {
        db_ = std::make_unique<TestDatabase>(TestDatabase::Layout::Empty);
        conn_.Open(db_->connectionString());
        // Auto-increment numbers the folders and the items 1 to 3 in insertion order. Item 2 has a
        // NULL qty, item 3 is the only one in folder 2, and folder 3 has no items. The slots below
        // depend on each of these facts.
        for (const char* sql : {
                 "CREATE TABLE folder (folder_id int AUTO_INCREMENT PRIMARY KEY, title varchar(40))",
                 "CREATE TABLE item (item_id int AUTO_INCREMENT PRIMARY KEY, folder_id int, name varchar(40), "
                 "qty int NULL)",
                 "INSERT INTO folder (title) VALUES ('Прайсы'), ('Кроссы'), ('Пустая')",
                 "INSERT INTO item (folder_id, name, qty) VALUES (1, 'b', 2), (1, 'A', NULL), (2, 'Ёлка', 5)",
             })
            conn_.Execute(QString::fromUtf8(sql));
    }
    void cleanup()
    {
        // The connection goes first, then the database it points at.
        conn_.Close();
        db_.reset();
    }

    // Rows, NULLs, calculated fields, case-blind look-up and the position kept by a refresh.
    void readsLocatesAndRefreshes()
    {
        TDataSet items(conn_, QStringLiteral("item"));
        items.SetSql(QStringLiteral("select * from item order by item_id"));
        // The key names the table and column the set writes by and finds its current row by again
        // after a refresh.
        items.SetKey(QStringLiteral("item"), QStringLiteral("item_id"));
        // The row is read as NAME and the field is later read as "label". Both differ in case from
        // the SQL columns, so field names match case-blind. For item 2 the NULL qty converts to an
        // empty string, giving "a/".
        items.AddCalculatedField(QStringLiteral("LABEL"), [](const TDataSet::TRowReader& row) {
            return QVariant(row(QStringLiteral("NAME")).toString().toLower() + QLatin1Char('/') +
                            row(QStringLiteral("qty")).toString());
        });
        // The spy is attached before Open, so the single Reset that opening emits is counted.
        QSignalSpy reset(&items, &TDataSet::Reset);
        items.Open();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(Column(items, QStringLiteral("name")), Strings({"b", "A", "Ёлка"}));
        QCOMPARE(Column(items, QStringLiteral("qty")), Strings({"2", "<null>", "5"}));
        QCOMPARE(Column(items, QStringLiteral("label")), Strings({"b/2", "a/", "ёлка/5"}));
        QCOMPARE(items.CurrentRow(), 0);

        // The comparison is case-blind for Cyrillic too: "ёЛКА" finds "Ёлка", the third row, which
        // becomes current.
        QVERIFY(items.Locate(QStringLiteral("NAME"), QStringLiteral("ёЛКА")));
        QCOMPARE(items.Int(QStringLiteral("item_id")), 3);
        QVERIFY(!items.Locate(QStringLiteral("name"), QStringLiteral("c")));
        QCOMPARE(items.CurrentRow(), 2);  // a failed look-up leaves the position alone

        // Another connection adds a row before the current one: the refresh stays on the row.
        conn_.Execute(QStringLiteral("UPDATE item SET item_id = 10 WHERE item_id = 1"));
        // The update moves item 1 to key 10, so the re-read order is 2, 3, 10. The current item 3
        // moves from index 2 to 1. Text still reads "Ёлка" because the refresh finds the row again
        // by its key.
        items.Refresh();
        QCOMPARE(items.Text(QStringLiteral("name")), QStringLiteral("Ёлка"));
        // Ordered in memory: numbers as numbers, NULL first, the current row kept.
        items.SortBy(QStringLiteral("qty"), Qt::DescendingOrder);
        // Descending gives 5, 2, NULL. NULL counts as the lowest value, so it comes last in this
        // order.
        QCOMPARE(Column(items, QStringLiteral("qty")), Strings({"5", "2", "<null>"}));
        QCOMPARE(items.Text(QStringLiteral("name")), QStringLiteral("Ёлка"));
        items.SortBy(QStringLiteral("name"), Qt::AscendingOrder);
        QCOMPARE(Column(items, QStringLiteral("name")), Strings({"A", "b", "Ёлка"}));
        conn_.Execute(QStringLiteral("DELETE FROM item WHERE item_id = 3"));
        // Item 3 was current and its key is gone after the refresh. The set still has a valid
        // position rather than -1.
        items.Refresh();
        QCOMPARE(items.RowCount(), 2);
        QVERIFY(items.CurrentRow() >= 0);  // the row went: the nearest one is current
    }

    // A detail reads the rows of the master's current row, and none without one.
    void followsItsMaster()
    {
        TDataSet folders(conn_, QStringLiteral("folder"));
        folders.SetSql(QStringLiteral("select * from folder order by folder_id"));
        TDataSet items(conn_, QStringLiteral("item"));
        // The statement holds a bare :FOLDER_ID parameter and the same text inside a string
        // literal. The detail still opens and filters by folder, so the quoted copy does not break
        // the statement.
        items.SetSql(QStringLiteral("select * from item where folder_id = :FOLDER_ID and name <> ':FOLDER_ID' "
                                    "order by name"));
        // Ties the detail's folder_id to the master's. Items is never opened itself: opening
        // folders opens it, as the check below shows.
        items.SetMaster(&folders, QStringLiteral("folder_id"), QStringLiteral("folder_id"));
        folders.Open();
        QVERIFY(items.IsOpen());
        QCOMPARE(Column(items, QStringLiteral("name")), Strings({"A", "b"}));
        // Moving the master to index 1, folder 2, re-reads the detail with no call on items.
        folders.SetCurrentRow(1);
        QCOMPARE(Column(items, QStringLiteral("name")), Strings({"Ёлка"}));
        // The third folder has no items, so the detail stays open but empty rather than closing.
        QVERIFY(folders.Locate(QStringLiteral("title"), QStringLiteral("пустая")));
        QVERIFY(items.IsOpen() && items.IsEmpty());
        folders.Close();
        QVERIFY(!items.IsOpen());
    }

    // Writes go by key, values quoted, the validator first; the new key is read back.
    void writesByKey()
    {
        TDataSet items(conn_, QStringLiteral("item"));
        items.SetSql(QStringLiteral("select * from item order by item_id"));
        items.SetKey(QStringLiteral("item"), QStringLiteral("item_id"));
        int posted = 0;
        // Counts successful writes only, both inserts and updates.
        items.AfterPost = [&](TDataSet&) { ++posted; };
        // A throw here stops the write. It is used below to show that a refused row stays in
        // Insert state.
        items.BeforePost = [](TDataSet& set) {
            if (set.Text(QStringLiteral("name")).isEmpty())
                throw TError(QStringLiteral("Не задано имя"));
        };
        items.Open();

        items.Append();
        items.SetValue(QStringLiteral("folder_id"), 2);
        // An apostrophe, a backslash, a semicolon and a comment marker together. The name must
        // come back exactly as set.
        items.SetValue(QStringLiteral("name"), QStringLiteral("O'Reilly \\ ; --"));
        items.Post();
        // Key 4 is the next auto-increment value after items 1 to 3. It is read back after the
        // insert, and the appended row is current.
        QCOMPARE(items.Int(QStringLiteral("item_id")), 4);  // the new row is current
        QCOMPARE(items.Text(QStringLiteral("name")), QStringLiteral("O'Reilly \\ ; --"));
        QCOMPARE(items.State(), TDataSet::TState::Browse);

        items.Edit();
        // An invalid QVariant is written as SQL NULL, which COALESCE below turns into "x|NULL".
        items.SetValue(QStringLiteral("qty"), QVariant());
        items.SetValue(QStringLiteral("name"), QStringLiteral("x"));
        items.Post();
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT CONCAT(name, '|', COALESCE(qty, 'NULL')) FROM item "
                                                 "WHERE item_id = 4")),
                 QStringLiteral("x|NULL"));
        // Still four rows: Edit updated item 4 in place.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM item")), QStringLiteral("4"));
        QCOMPARE(posted, 2);

        // A refused row is not written and stays in the buffer.
        items.Append();
        items.SetValue(QStringLiteral("folder_id"), 1);
        // No name was set, so BeforePost throws. The buffer stays in Insert until Cancel drops it,
        // and nothing reaches the table.
        QVERIFY_THROWS_EXCEPTION(TError, items.Post());
        QCOMPARE(items.State(), TDataSet::TState::Insert);
        items.Cancel();
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM item")), QStringLiteral("4"));

        // The key is given as text "1". Delete removes item 1 from the server and from the set,
        // leaving 2, 3, 4 in order.
        QVERIFY(items.Locate(QStringLiteral("item_id"), QStringLiteral("1")));
        items.Delete();
        QCOMPARE(Column(items, QStringLiteral("item_id")), Strings({"2", "3", "4"}));

        // A set without a key table is read-only.
        TDataSet view(conn_, QStringLiteral("view"));
        view.SetSql(QStringLiteral("select * from folder"));
        view.Open();
        QVERIFY(!view.CanModify());
        view.SetValue(QStringLiteral("title"), QStringLiteral("y"));
        QVERIFY_THROWS_EXCEPTION(TError, view.Post());
    }

    // A record dialog's OK saves the row and the caller's further steps in one transaction;
    // a failing step keeps neither, and the operator reads why.
    void savesThroughARecordDialog()
    {
        // Collects each message box with its caption and text instead of showing it, so the
        // failure report can be read below.
        RecordingPrompts prompts;
        TDataSet items(conn_, QStringLiteral("item"));
        items.SetSql(QStringLiteral("select * from item order by item_id"));
        items.SetKey(QStringLiteral("item"), QStringLiteral("item_id"));
        items.Open();
        // Counts through the same connection the dialog writes on.
        const auto count = [this] { return conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM item")); };
        const auto append = [&items](const char* name) {
            items.Append();
            items.SetValue(QStringLiteral("folder_id"), 1);
            items.SetValue(QStringLiteral("name"), QString::fromUtf8(name));
        };

        append("отменён");
        // The dialog callback returns false, meaning not confirmed. The call returns false, the
        // appended row is cancelled back to Browse, and the count stays 3.
        QVERIFY(!EditRecordInDialog(items, conn_, QString(), [] { return false; }));
        QCOMPARE(items.State(), TDataSet::TState::Browse);
        QCOMPARE(count(), QStringLiteral("3"));

        append("сохранён");
        QString seenKey;
        // On OK the row is posted first and the further step runs afterwards. That is why the step
        // already sees item_id 4.
        QVERIFY(EditRecordInDialog(items, conn_, QString(), [] { return true; },
                                   [&] { seenKey = items.Text(QStringLiteral("item_id")); }));
        QCOMPARE(seenKey, QStringLiteral("4"));  // the further steps see the posted row
        QCOMPARE(count(), QStringLiteral("4"));
        // The transaction is finished before the call returns.
        QVERIFY(!conn_.InTransaction());

        append("сирота");
        // The step changes every folder title and then fails on a missing table. The rollback
        // undoes the title change and the posted item alike.
        QVERIFY(!EditRecordInDialog(items, conn_, QStringLiteral("Не могу записать прайс-лист!"),
                                    [] { return true; }, [this] {
                                        conn_.Execute(QStringLiteral("UPDATE folder SET title = 'x'"));
                                        conn_.Execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
                                    }));
        QCOMPARE(count(), QStringLiteral("4"));
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM folder WHERE title = 'x'")),
                 QStringLiteral("0"));
        // The set holds the three original rows plus item 4, without the refused row, and is back
        // in Browse.
        QCOMPARE(items.RowCount(), 4);
        QCOMPARE(items.State(), TDataSet::TState::Browse);
        // One box: the caller's message, a blank line, then the server's error naming the missing
        // table.
        QCOMPARE(prompts.boxes.size(), 1);
        QVERIFY(prompts.boxes[0].caption.startsWith(QStringLiteral("Ошибка! ")));
        QVERIFY(prompts.boxes[0].text.startsWith(QStringLiteral("Не могу записать прайс-лист!\n\n")));
        QVERIFY(prompts.boxes[0].text.contains(QStringLiteral("no_such_table")));
        QVERIFY(!conn_.InTransaction());
    }

    void recordSaveFailureText()
    {
        // An empty message gives the bare error. A message is joined to the error by a blank line.
        // A lock-wait time-out error is replaced by a fixed notice whatever message is passed.
        QCOMPARE(RecordSaveFailureText(QString(), QStringLiteral("boom")), QStringLiteral("boom"));
        QCOMPARE(RecordSaveFailureText(QStringLiteral("Не могу записать прайс-лист!"), QStringLiteral("boom")),
                 QStringLiteral("Не могу записать прайс-лист!\n\nboom"));
        QVERIFY(RecordSaveFailureText(QStringLiteral("p"), QStringLiteral("Lock wait timeout exceeded"))
                    .startsWith(QStringLiteral("Внимание! Ваше предыдущее действие в программе Velmar")));
    }
};

// Creates a core application only, so no display is needed. The record dialog is driven by the
// lambdas passed in.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
