// Deleting data files and lists with or without the rows loaded from them, the guard of
// attached price lists, and the discount-group rates typed by the operator.
#include "catalogue/discountrates.h"
#include "catalogue/numberornull.h"
#include "catalogue/recorddeletion.h"
#include "db/dataset.h"
#include "deliveryfixture.h"
#include "recordingprompts.h"

#include <QTest>

using namespace velmar;
using velmar::test::DeliveryFixture;
using velmar::test::RecordingPrompts;

// Registers TCascadeKind with Qt's meta-type system so it can be a column in listCascade_data and
// be read back with QFETCH.
Q_DECLARE_METATYPE(velmar::TCascadeKind)

class TestListCascades : public QObject {
    Q_OBJECT

    std::unique_ptr<DeliveryFixture> f_;
    // f_ exists only between initTestCase and cleanupTestCase, so f() may be used only inside test
    // slots and their helpers.
    DeliveryFixture& f() { return *f_; }

    // The ids Insert returned for the data file's record and its four list records, which tests
    // use to find and delete them.
    struct TFile {
        int file, details, crosses, replaces, articles;
    };
    // A data file with one list of each kind and one loaded row in each.
    TFile LoadedFile(const QString& name)
    {
        TFile t{};
        // The data file goes in first because each list record refers to it through datafile_id;
        // SqlQuote makes the name a SQL literal.
        t.file = f().Insert(QStringLiteral("INSERT INTO datafile (filename) VALUES (%1)").arg(SqlQuote(name)));
        t.details = f().Insert(QStringLiteral("INSERT INTO detaillist (datafile_id, name) VALUES (%1, 'Детали')").arg(t.file));
        t.crosses = f().Insert(QStringLiteral("INSERT INTO crosslist (datafile_id, name) VALUES (%1, 'Кроссы')").arg(t.file));
        t.replaces =
            f().Insert(QStringLiteral("INSERT INTO replacelist (datafile_id, name) VALUES (%1, 'Замены')").arg(t.file));
        t.articles = f().Insert(
            QStringLiteral("INSERT INTO provider_article_lists (datafile_id, name) VALUES (%1, 'Артикулы')").arg(t.file));
        // The part's code is the file name, so a later check can tell which file's rows survived;
        // dataFileCascade expects "b.xls".
        const int part = f().Insert(QStringLiteral("INSERT INTO detail (detaillist_id, code, prd_id) VALUES (%1, %2, 1)")
                                        .arg(t.details)
                                        .arg(SqlQuote(name)));
        // Both the cross and the replacement link the part to itself (detail_id1 = detail_id2), so
        // a single part gives every list one loaded row.
        f().Insert(QStringLiteral("INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) VALUES (%1, %2, %2)")
                       .arg(t.crosses)
                       .arg(part));
        f().Insert(QStringLiteral("INSERT INTO detail_replace (replacelist_id, detail_id1, detail_id2) VALUES (%1, %2, %2)")
                       .arg(t.replaces)
                       .arg(part));
        // No id is kept for the article row, so it runs through conn.Execute instead of Insert.
        f().conn.Execute(QStringLiteral("INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_article) VALUES "
                                        "(%1, %2, %3)")
                             .arg(t.articles)
                             .arg(part)
                             .arg(SqlQuote(name)));
        return t;
    }

    // The loaded rows of each kind and the records, as counts.
    QString Counts()
    {
        QStringList counts;
        // The five record tables come first, then the four row tables; every expected string
        // depends on this order, so "1 2 2 2 2 1 1 1 1" means one file, two lists of each kind and
        // one row in each row table.
        for (const char* table : {"datafile", "detaillist", "crosslist", "replacelist", "provider_article_lists",
                                  "detail", "detail_cross", "detail_replace", "provider_articles"})
            counts << QString::number(f().Count(QLatin1String(table)));
        return counts.join(QLatin1Char(' '));
    }

    // Opens the whole table ordered by key and moves the cursor to the row with that id, which is
    // the dataset the deletion calls receive.
    std::unique_ptr<TDataSet> Set(const QString& table, const QString& key, int id)
    {
        auto set = std::make_unique<TDataSet>(f().conn, table);
        set->SetSql(QStringLiteral("select * from ") + table + QStringLiteral(" order by ") + key);
        set->SetKey(table, key);
        set->Open();
        set->Locate(key, QString::number(id));
        return set;
    }

private Q_SLOTS:
    // One fixture serves the whole class; init clears its data before each test so that no rows
    // carry over from one test to the next.
    void initTestCase() { f_ = std::make_unique<DeliveryFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init() { f().Reset(); }

    // "Да" to the data file's cascade deletes the rows loaded from every list of the file and
    // the file's record; the list records and the other file stay.
    void dataFileCascade()
    {
        // The answers queued here are given to the boxes in turn, and every box shown is recorded
        // in prompts.boxes.
        RecordingPrompts prompts;
        prompts.answers = {id::Yes};
        const TFile doomed = LoadedFile(QStringLiteral("a.xls"));
        // A second file whose rows and records must survive, which shows the cascade is limited to
        // the doomed file.
        LoadedFile(QStringLiteral("b.xls"));
        auto files = Set(QStringLiteral("datafile"), QStringLiteral("datafile_id"), doomed.file);
        DeleteWithCascade(TCascadeKind::DataFile, QString::number(doomed.file), QStringLiteral("record?"), *files,
                          f().conn);
        // Only a.xls's record and its loaded rows are gone: the list counts stay at 2 because list
        // records are kept, and each row table keeps b's row.
        QCOMPARE(Counts(), QStringLiteral("1 2 2 2 2 1 1 1 1"));
        QCOMPARE(f().Value(QStringLiteral("SELECT code FROM detail")), QStringLiteral("b.xls"));
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes.first().caption, QStringLiteral("Внимание"));
        QCOMPARE(prompts.boxes.first().flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
        QVERIFY(prompts.boxes.first().text.startsWith(QStringLiteral("Удаление файла не приведет к удалению")));
        // Four deletes, each committed by itself.
        QCOMPARE(CascadeOf(TCascadeKind::DataFile, QStringLiteral("7")).statements.count(QLatin1Char(';')), 3);
        // The open dataset held both file records; afterwards it holds one, so the deleted record
        // also leaves the dataset.
        QCOMPARE(files->RowCount(), 1);
    }

    // A list's cascade: "Да" deletes its rows and its record; "Нет" asks about the record
    // alone, whose "Да" leaves the rows; "Нет" twice changes nothing.
    void listCascade_data()
    {
        QTest::addColumn<TCascadeKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("counts");
        // yes answers the cascade question alone; recordOnly refuses the cascade and then confirms
        // the record question; nothing refuses both.
        const QList<int> yes{id::Yes};
        const QList<int> recordOnly{id::No, id::Yes};
        const QList<int> nothing{id::No, id::No};
        const QString none = QStringLiteral("1 1 1 1 1 1 1 1 1");
        // Deleting a nomenclature's rows clears detail and the detaillist record, yet detail_cross
        // and detail_replace still count 1 each, so only that list's own rows are removed.
        QTest::newRow("nomenclature, rows") << TCascadeKind::Nomenclature << QStringLiteral("detaillist")
                                            << QStringLiteral("detaillist_id") << yes
                                            << QStringLiteral("1 0 1 1 1 0 1 1 1");
        // With "Нет" then "Да" only the detaillist record goes (count 0), and the detail row stays
        // at 1.
        QTest::newRow("nomenclature, record") << TCascadeKind::Nomenclature << QStringLiteral("detaillist")
                                              << QStringLiteral("detaillist_id") << recordOnly
                                              << QStringLiteral("1 0 1 1 1 1 1 1 1");
        QTest::newRow("nomenclature, nothing") << TCascadeKind::Nomenclature << QStringLiteral("detaillist")
                                               << QStringLiteral("detaillist_id") << nothing << none;
        QTest::newRow("crosses") << TCascadeKind::Cross << QStringLiteral("crosslist") << QStringLiteral("crosslist_id")
                                 << yes << QStringLiteral("1 1 0 1 1 1 0 1 1");
        QTest::newRow("replacements") << TCascadeKind::Replacement << QStringLiteral("replacelist")
                                      << QStringLiteral("replacelist_id") << yes
                                      << QStringLiteral("1 1 1 0 1 1 1 0 1");
        QTest::newRow("articles") << TCascadeKind::Articles << QStringLiteral("provider_article_lists")
                                  << QStringLiteral("prl_id") << yes << QStringLiteral("1 1 1 1 0 1 1 1 0");
        QTest::newRow("articles, record") << TCascadeKind::Articles << QStringLiteral("provider_article_lists")
                                          << QStringLiteral("prl_id") << recordOnly
                                          << QStringLiteral("1 1 1 1 0 1 1 1 1");
    }
    void listCascade()
    {
        QFETCH(TCascadeKind, kind);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QList<int>, answers);
        QFETCH(QString, counts);
        RecordingPrompts prompts;
        prompts.answers = answers;
        LoadedFile(QStringLiteral("a.xls"));
        // Id 1 is used for every kind, which relies on LoadedFile's records being the first in
        // each table after Reset.
        auto set = Set(table, key, 1);
        const QString question = DeleteQuestion(QStringLiteral("\nноменклатуру \"Детали\"?"));
        DeleteWithCascade(kind, QStringLiteral("1"), question, *set, f().conn);
        QCOMPARE(Counts(), counts);
        // One recorded box per answer: no queued answer is left unused and no box is asked without
        // an answer.
        QCOMPARE(prompts.boxes.size(), answers.size());
        // Only with two answers does the record question appear, so only then is there a second
        // box to check.
        if (answers.size() == 2) {
            QCOMPARE(prompts.boxes[1].text, QStringLiteral("Вы уверены, что хотите удалить \nноменклатуру \"Детали\"?"));
            QCOMPARE(prompts.boxes[1].caption, QStringLiteral("Удаление записи"));
            QCOMPARE(prompts.boxes[1].flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
        }
    }

    // Failures: a cascade statement refused is the common error box "Ошибка при удалении"
    // (what ran before stays); a record refused is the warning, and the row stays.
    void deletionFailures()
    {
        RecordingPrompts prompts;
        LoadedFile(QStringLiteral("a.xls"));
        // The fixture rejects DELETE on detail_cross, and the error text it reports contains
        // "injected".
        f().Refuse(QStringLiteral("detail_cross"), QStringLiteral("DELETE"));
        auto files = Set(QStringLiteral("datafile"), QStringLiteral("datafile_id"), 1);
        prompts.answers = {id::Yes};
        // AskQuestionAndExecute still returns true after a statement fails; the failure shows up
        // only as an error box.
        QVERIFY(AskQuestionAndExecute(CascadeOf(TCascadeKind::DataFile, QStringLiteral("1")).question,
                                      CascadeOf(TCascadeKind::DataFile, QStringLiteral("1")).statements, *files,
                                      f().conn));
        // Only the detail rows are gone: the refused detail_cross delete stopped every later
        // statement, so the file record stays too.
        QCOMPARE(Counts(), QStringLiteral("1 1 1 1 1 0 1 1 1"));
        QVERIFY(prompts.boxes.last().caption.startsWith(QStringLiteral("Ошибка при удалении Версия Velmar ")));
        QVERIFY(prompts.boxes.last().text.contains(QStringLiteral("injected")));

        // This time the list record itself is refused, with the reason "in use".
        f().Refuse(QStringLiteral("crosslist"), QStringLiteral("DELETE"), QStringLiteral("in use"));
        auto lists = Set(QStringLiteral("crosslist"), QStringLiteral("crosslist_id"), 1);
        prompts.answers = {id::Yes};
        DeleteRecordWithQuestion(*lists, QStringLiteral("?"));
        QCOMPARE(prompts.boxes.last().caption, QStringLiteral("Предупреждение"));
        QCOMPARE(prompts.boxes.last().flags, mb::Ok | mb::IconWarning);
        QVERIFY(prompts.boxes.last().text.startsWith(QStringLiteral("Запись не может быть удалена!\n\n")));
        QVERIFY(prompts.boxes.last().text.contains(QStringLiteral("in use")));
        // The refused record stays in the open dataset as well as in the table.
        QCOMPARE(lists->RowCount(), 1);
    }

    // A price list attached to a provider is named with its providers; one that is not
    // attached may go.
    void attachedPriceListsAreRefused()
    {
        const int file = f().Insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('p.xls')"));
        const int attached =
            f().Insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Основной')").arg(file));
        const int free = f().Insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Свободный')").arg(file));
        const int provider = f().Insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('Поставщик 1')"));
        f().Insert(QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (%1, %2)")
                       .arg(provider)
                       .arg(attached));
        // The argument is a SQL condition on the alias pl; the result names each attached list
        // with its provider, or is empty when none of the selected lists is attached.
        const QString refusal =
            AttachedPriceListRefusal(f().conn, QStringLiteral("pl.pricelist_id = %1").arg(attached));
        QVERIFY2(refusal.contains(QStringLiteral("\"Основной\" - Поставщик 1")), qPrintable(refusal));
        QVERIFY(AttachedPriceListRefusal(f().conn, QStringLiteral("pl.pricelist_id = %1").arg(free)).isEmpty());
        // Selecting by data file gives the same text as selecting the attached list alone, because
        // the free list of that file adds nothing.
        QCOMPARE(AttachedPriceListRefusal(f().conn, QStringLiteral("pl.datafile_id = %1").arg(file)), refusal);
    }

    void numberOrNull_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");
        // Cases are traced character by character: a comma becomes a point, spaces and % are
        // dropped, and only a leading minus and the first separator are kept.
        QTest::newRow("comma and percent") << QStringLiteral("12,5 %") << QStringLiteral("12.5");
        QTest::newRow("point") << QStringLiteral(" 7.25 ") << QStringLiteral("7.25");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("-3");
        // In "5-3" the minus is not in front, so it is dropped, giving "53".
        QTest::newRow("inner minus dropped") << QStringLiteral("5-3") << QStringLiteral("53");
        QTest::newRow("second minus dropped") << QStringLiteral("--5") << QStringLiteral("-5");
        QTest::newRow("second separator dropped") << QStringLiteral("1,2.3") << QStringLiteral("1.23");
        // In ",-5" the separator comes first, so the minus that follows is no longer in front and
        // is dropped, giving ".5".
        QTest::newRow("minus after separator") << QStringLiteral(",-5") << QStringLiteral(".5");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("NULL");
        QTest::newRow("empty") << QString() << QStringLiteral("NULL");
        // A result with no digit, such as "-" alone or empty text, becomes the SQL literal NULL.
        QTest::newRow("minus alone") << QStringLiteral("-") << QStringLiteral("NULL");
    }
    void numberOrNull()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sql);
        QCOMPARE(NumberOrNull(typed), sql);
    }

    // Rates typed as 12,5 and as nothing are stored as 12.5 and NULL; three chosen rates go in
    // one statement, the fourth stays.
    void discountRates()
    {
        QStringList ids;
        for (int i = 0; i < 4; ++i) {
            // Four rates, each with its own product group G0 to G3, so that each one is a distinct
            // row.
            ids << QString::number(f().Insert(QStringLiteral("INSERT INTO provprodgrp_rate (percent, client_percent, "
                                                             "providers_prices_id, prodgrp, prd_id) VALUES (1, 1, 1, "
                                                             "'G%1', 1)")
                                                  .arg(i)));
        }
        // percent is typed as "12,5" and client_percent left empty, which stores 12.5 and NULL;
        // Rows prints NULL as <null>.
        UpdateDiscountRate(f().conn, ids[0], QStringLiteral("12,5"), QString());
        QCOMPARE(f().Rows(QStringLiteral("SELECT percent, client_percent FROM provprodgrp_rate WHERE ppgr_id = ") + ids[0]),
                 QStringLiteral("12.5,<null>"));
        const QStringList chosen{ids[2], ids[0], ids[3]};
        // The ids appear in the order chosen (2, 0, 3) without sorting, all in one IN list.
        QCOMPARE(DiscountRatesDeleteSql(chosen),
                 QStringLiteral("DELETE FROM provprodgrp_rate WHERE ppgr_id IN (%1,%2,%3)").arg(ids[2], ids[0], ids[3]));
        DeleteDiscountRates(f().conn, chosen);
        // Only the rate that was not chosen is left.
        QCOMPARE(f().Rows(QStringLiteral("SELECT ppgr_id FROM provprodgrp_rate")), ids[1]);
    }
};

// The test runs with no GUI application object; message boxes go to RecordingPrompts.
QTEST_GUILESS_MAIN(TestListCascades)
#include "tst_listcascades.moc"
