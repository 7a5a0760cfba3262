// The price viewer on the private server: paging, the filter line, clearing a list's rows,
// the caption, and rows of a load that is not committed yet.
#include "../viewerfixture.h"
#include "db/dataset.h"
#include "loading/loadjob.h"
#include "viewers/ui/pricedlg.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::RecordingPrompts;
using velmar::test::ViewerFixture;
using velmar::test::WhenShown;

namespace {

// Sorted so the filter rows compare against a fixed list whatever order the rows come in; an empty
// set gives an empty list.
QStringList Codes(TDataSet& set)
{
    return velmar::test::SortedColumn(set, u"code"_s);
}

// One key event per character, with Qt::Key_unknown and the character as its text, so Cyrillic
// letters, commas and the apostrophe arrive as typed input; clearing first makes a second call
// replace the text.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

// Each test fills price_raw through the fixture and drives a TPriceDlg inside Run; init empties
// the tables, the recorded boxes and the start timestamp between tests.
class TestPriceViewer : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f_;
    // Records each message box the viewer raises, with caption, text and flags, and answers it
    // from answers.
    RecordingPrompts prompts_;
    ViewerFixture& f() { return *f_; }

    // Shows list 1 and runs act inside the modal viewer.
    void Run(TDbConnection& connection, const std::function<void(TPriceDlg*)>& act, int list = 1)
    {
        TPriceDlg dialog(connection);
        // Made before Show, which does not return while the modal dialog is up; act runs while it
        // is shown, and reject ends it so Show returns.
        auto watch = WhenShown<TPriceDlg>([&act](TPriceDlg* d) {
            act(d);
            d->reject();
        });
        // The first string is the list name that the clear prompt quotes as «Прайс».
        dialog.Show(0, list, {u"Прайс"_s, u"Дата обновления: "_s, u" "_s});
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<ViewerFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
        // Restores the stamp that caption's first row uses, so a stamp set there does not change
        // the titles other tests see.
        StartTimeStamp() = u"00000000000000"_s;
    }

    // Pages hold 100 rows: 250 rows make 3 pages, the last at offset 200 with 50 rows, shown as
    // Поз. 201 (offset plus one); 200 rows fill exactly 2, so last lands on 100; 0 rows still read
    // page 1 of 1 with no position.
    void paging_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("position");
        QTest::newRow("250 after show all") << 250 << QStringList{} << u"Стр. 1 из 3"_s << 0 << 100 << u"Поз. 1"_s;
        QTest::newRow("250 last") << 250 << QStringList{u"last"_s} << u"Стр. 3 из 3"_s << 200 << 50 << u"Поз. 201"_s;
        QTest::newRow("250 next past the end stays")
            << 250 << QStringList{u"last"_s, u"next"_s} << u"Стр. 3 из 3"_s << 200 << 50 << u"Поз. 201"_s;
        QTest::newRow("250 next twice") << 250 << QStringList{u"next"_s, u"next"_s} << u"Стр. 3 из 3"_s << 200 << 50
                                        << u"Поз. 201"_s;
        QTest::newRow("250 prior after last")
            << 250 << QStringList{u"last"_s, u"prior"_s} << u"Стр. 2 из 3"_s << 100 << 100 << u"Поз. 101"_s;
        QTest::newRow("250 prior on the first") << 250 << QStringList{u"prior"_s} << u"Стр. 1 из 3"_s << 0 << 100
                                                << u"Поз. 1"_s;
        QTest::newRow("250 first after last")
            << 250 << QStringList{u"last"_s, u"first"_s} << u"Стр. 1 из 3"_s << 0 << 100 << u"Поз. 1"_s;
        QTest::newRow("200 fill two pages")
            << 200 << QStringList{u"last"_s} << u"Стр. 2 из 2"_s << 100 << 100 << u"Поз. 101"_s;
        QTest::newRow("200 next twice") << 200 << QStringList{u"next"_s, u"next"_s} << u"Стр. 2 из 2"_s << 100 << 100
                                        << u"Поз. 101"_s;
        QTest::newRow("0 rows") << 0 << QStringList{u"next"_s} << u"Стр. 1 из 1"_s << 0 << 0 << QString();
    }
    void paging()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, commands);
        QFETCH(QString, page);
        QFETCH(int, offset);
        QFETCH(int, shown);
        QFETCH(QString, position);
        f().Prices(1, rows);
        // List 2's rows must not enter list 1's total or pages.
        f().Prices(2, 30);
        Run(f().conn, [&](TPriceDlg* d) {
            // Until the total is known the page commands are off.
            QVERIFY(!d->findChild<QAction*>(u"cmNext"_s)->isEnabled());
            // Panel 2 stays blank until show all counts the rows, which also turns show all off.
            QCOMPARE(d->StatusText(2), u" "_s);
            d->cmShowAllExecute();
            QCOMPARE(d->StatusText(2), u"Всего %1 позиций"_s.arg(rows));
            QVERIFY(d->findChild<QAction*>(u"cmNext"_s)->isEnabled());
            QVERIFY(!d->findChild<QAction*>(u"cmShowAll"_s)->isEnabled());
            // Any word other than first, prior or next runs last.
            for (const QString& command : commands) {
                if (command == u"first"_s)
                    d->cmFirstExecute();
                else if (command == u"prior"_s)
                    d->cmPriorExecute();
                else if (command == u"next"_s)
                    d->cmNextExecute();
                else
                    d->cmLastExecute();
            }
            QCOMPARE(d->StatusText(0), page);
            QCOMPARE(d->Paging().offset, offset);
            QCOMPARE(d->Prices().RowCount(), shown);
            QCOMPARE(d->StatusText(1), position);
        });
    }

    // A code matches from its start, so BC finds nothing though XABC holds it, and the hyphen in
    // ABC-12 does not stop it finding ABC123; a price matches exactly with a point or a comma, so
    // 10.5 misses ABD1's 10.55 and 10 finds nothing; non-numbers in numeric edits, 1e3 included,
    // give an error.
    void filter_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("error");
        QTest::newRow("code begins") << u"edCode"_s << u"ABC"_s << QStringList{u"ABC123"_s} << QString();
        QTest::newRow("code in the middle") << u"edCode"_s << u"BC"_s << QStringList{} << QString();
        QTest::newRow("code as the supplier prints it")
            << u"edCode"_s << u"ABC-12"_s << QStringList{u"ABC123"_s} << QString();
        QTest::newRow("price with a point") << u"edPrice"_s << u"10.5"_s << QStringList{u"ABC123"_s} << QString();
        QTest::newRow("price with a comma") << u"edPrice"_s << u"10,5"_s << QStringList{u"ABC123"_s} << QString();
        QTest::newRow("price exact, not a prefix") << u"edPrice"_s << u"10"_s << QStringList{} << QString();
        QTest::newRow("producer with an apostrophe")
            << u"edProducer"_s << u"O'N"_s << QStringList{u"ABD1"_s} << QString();
        QTest::newRow("Cyrillic comment") << u"edComment"_s << u"Ком"_s << QStringList{u"XABC"_s} << QString();
        QTest::newRow("minimum quantity") << u"edMinQuantity"_s << u"2,000"_s << QStringList{u"ABD1"_s} << QString();
        QTest::newRow("price not a number") << u"edPrice"_s << u"abc"_s << QStringList{} << u"\"abc\""_s;
        QTest::newRow("pledge with an exponent") << u"edPledge"_s << u"1e3"_s << QStringList{} << u"\"1e3\""_s;
    }
    void filter()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QFETCH(QString, error);
        // List 2's row shares ABC123's producer and price and XABC's comment, so a search that
        // leaked into list 2 would add ABC999.
        f().conn.Execute(
            u"INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov, comment, min_quantity, "
            u"artikul_from_provider) VALUES (1, 'ABC123', 'Bosch', 10.5, NULL, 1, 'a\\\\b'), "
            u"(1, 'XABC', 'Mann', 7, 'Комментарий', 1, NULL), (1, 'ABD1', 'O''Neil', 10.55, NULL, 2, NULL), "
            u"(2, 'ABC999', 'Bosch', 10.5, 'Комментарий', 2, 'a\\\\c')"_s);
        Run(f().conn, [&](TPriceDlg* d) {
            Type(d->findChild<QLineEdit*>(edit), text);
            // Enter in the filter line searches.
            QTest::keyClick(d->findChild<QLineEdit*>(edit), Qt::Key_Return);
            // Return in an edit must not close the dialog.
            QVERIFY(d->isVisible());
            if (error.isEmpty()) {
                QVERIFY(prompts_.boxes.isEmpty());
                QCOMPARE(Codes(d->Prices()), codes);
            } else {
                // Exactly one box, captioned Ошибка поиска, quoting the typed text; the text is
                // printed on failure.
                QCOMPARE(prompts_.boxes.size(), 1);
                QVERIFY(prompts_.boxes[0].caption.startsWith(u"Ошибка поиска"_s));
                QVERIFY2(prompts_.boxes[0].text.contains(error), qPrintable(prompts_.boxes[0].text));
            }
            // "Очистить" of the filter line empties the edits and keeps the rows.
            const int shown = d->Prices().RowCount();
            d->cmClearFilterExecute();
            QCOMPARE(d->findChild<QLineEdit*>(edit)->text(), QString());
            QCOMPARE(d->Prices().RowCount(), shown);
            // "Показать все" shows the whole list at once, and the search typed is gone.
            Type(d->findChild<QLineEdit*>(edit), text);
            d->cmShowAllExecute();
            // The three list 1 rows of the insert above.
            QCOMPARE(d->Prices().RowCount(), 3);
            QCOMPARE(d->findChild<QLineEdit*>(edit)->text(), QString());
        });
    }

    // Asked first, answered No by default; then only that list's rows go.
    void clearDeletesOnlyThatList()
    {
        f().Prices(1, 5);
        f().Prices(2, 3);
        Run(f().conn, [&](TPriceDlg* d) {
            // No Yes is queued yet, so the first request is refused and the 5 rows stay.
            d->findChild<QAction*>(u"cmClearPrices"_s)->trigger();
            QCOMPARE(d->Prices().RowCount(), 5);
            prompts_.answers = {id::Yes};
            d->findChild<QAction*>(u"cmClearPrices"_s)->trigger();
            QCOMPARE(d->Prices().RowCount(), 0);
        });
        // Checked in the database, so list 2's 3 rows prove the delete is bounded by the list id.
        QCOMPARE(f().Count(u"price_raw WHERE pricelist_id = 1"_s), 0);
        QCOMPARE(f().Count(u"price_raw WHERE pricelist_id = 2"_s), 3);
        // The refused question, the confirmed one, then the message; the masked flags make the
        // second button the default.
        QCOMPARE(prompts_.boxes.size(), 3);
        QCOMPARE(prompts_.boxes[0].text, u"Удалить все позиции прайс-листа «Прайс»?"_s);
        QCOMPARE(prompts_.boxes[0].flags & mb::DefaultMask, unsigned(mb::DefButton2));
        QVERIFY(prompts_.boxes[2].caption.startsWith(u"Сообщение"_s));
        QCOMPARE(prompts_.boxes[2].text, u"Строки удалены."_s);
        QVERIFY(f().Log().contains(u"Строки удалены."_s));
    }

    void caption_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("caption");
        // The stamp init sets gives the full-list title; a load's stamp gives the changed-rows
        // title.
        QTest::newRow("the command") << u"00000000000000"_s << u"Цены :: Полный список"_s;
        QTest::newRow("after a load") << u"20261213101500"_s << u"Цены - только измененные позиции!"_s;
    }
    void caption()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, caption);
        StartTimeStamp() = stamp;
        QString shown;
        Run(f().conn, [&](TPriceDlg* d) { shown = d->windowTitle(); });
        QCOMPARE(shown, caption);
    }

    // Opened after a load, the viewer reads on the load's connection: it shows the rows
    // the open transaction put there, which no other connection sees yet.
    void rowsOfAnOpenLoad()
    {
        // Begun before the insert, so the 7 rows stay uncommitted while both viewers read.
        f().conn.BeginTransaction();
        f().Prices(1, 7);
        TDbConnection other;
        other.Open(f().db.connectionString());
        int onLoad = -1;
        int onOther = -1;
        Run(f().conn, [&](TPriceDlg* d) { onLoad = d->Prices().RowCount(); });
        // A fresh connection to the same database, which sees only committed rows.
        Run(other, [&](TPriceDlg* d) { onOther = d->Prices().RowCount(); });
        // Rolled back before comparing, since a failing QCOMPARE returns at once.
        f().conn.Rollback();
        QCOMPARE(onLoad, 7);
        QCOMPARE(onOther, 0);
    }

    void escapeCloses()
    {
        f().Prices(1, 2);
        TPriceDlg dialog(f().conn);
        bool closed = false;
        // Read just after Escape, while Show has not yet returned.
        auto watch = WhenShown<TPriceDlg>([&closed](TPriceDlg* d) {
            QTest::keyClick(d, Qt::Key_Escape);
            closed = !d->isVisible();
        });
        dialog.Show(0, 1, {});
        QVERIFY(closed);
    }
};

QTEST_MAIN(TestPriceViewer)
#include "tst_priceviewer.moc"
