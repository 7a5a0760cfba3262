// The dictionaries' rules on the private server: the delete guards, the client categories'
// default flags, and the producer names that must stay unique.
#include "dictionaries/dictionaryrules.h"
#include "dictionaries/producerrules.h"
#include "dictfixture.h"

#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DictFixture;

// Lets TDictionary values travel through a QTest data column.
Q_DECLARE_METATYPE(velmar::TDictionary)

class TestDictionaryRules : public QObject {
    Q_OBJECT

    std::unique_ptr<DictFixture> f_;
    // The fixture is created once in initTestCase and destroyed in cleanupTestCase. This
    // dereference is valid only between those two calls.
    DictFixture& f() { return *f_; }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DictFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    // QTest runs init before every test function and every data row, so each row starts on empty
    // tables.
    void init() { f().Reset(); }

    // A row used by a price list attachment (or a provider) is refused with its text; the
    // same row unused may go.
    void deleteGuards_data()
    {
        QTest::addColumn<TDictionary>("dictionary");
        // row is run twice for two separate dictionary rows. user references only the first of
        // them.
        QTest::addColumn<QString>("row");    // inserts the dictionary's row
        QTest::addColumn<QString>("user");   // inserts a row using it (%1: its id)
        QTest::addColumn<QString>("refusal");
        QTest::newRow("markup") << TDictionary::Markups << u"INSERT INTO markup (name) VALUES ('m')"_s
                                << u"INSERT INTO providers_prices (markup_id) VALUES (%1)"_s
                                << u"Невозможно удалить выбранную наценку, т.к. существуют прайс-листы, использующие ее."_s;
        QTest::newRow("goods group") << TDictionary::GoodsGroups << u"INSERT INTO group_goods (name) VALUES ('g')"_s
                                     << u"INSERT INTO providers_prices (gg_id) VALUES (%1)"_s
                                     << u"Невозможно удалить выбранную группу товара, т.к. существуют прайс-листы, "
                                        u"использующие ее."_s;
        QTest::newRow("delivery") << TDictionary::DeliveryConditions
                                  << u"INSERT INTO delivery_conditions (name) VALUES ('d')"_s
                                  << u"INSERT INTO providers_prices (dlv_id) VALUES (%1)"_s
                                  << u"Невозможно удалить выбранные условия поставки, т.к. существуют прайс-листы, "
                                     u"использующие их."_s;
        QTest::newRow("provider group") << TDictionary::ProviderGroups
                                        << u"INSERT INTO grp_provider (name) VALUES ('p')"_s
                                        << u"INSERT INTO provider (short_name, grpprov_id) VALUES ('x', %1)"_s
                                        << u"Невозможно удалить группу, в которой состоит хотябы один поставщик."_s;
        QTest::newRow("category by price list")
            << TDictionary::ClientCategories << u"INSERT INTO category_client (name) VALUES ('c')"_s
            << u"INSERT INTO providers_prices (categ_client_id) VALUES (%1)"_s
            << u"Невозможно удалить выбранную категорию, т.к. существуют прайс-листы, использующие ее."_s;
        QTest::newRow("category by customer")
            << TDictionary::ClientCategories << u"INSERT INTO category_client (name) VALUES ('c')"_s
            << u"INSERT INTO `%2`.customers (company, cst_category_id) VALUES ('c', %1)"_s
            << u"В системе имеются клиенты, имеющие данную категорию. Удаление категории заблокировано в целях "
               u"сохранности данных."_s;
        // A currency used by a price list still has no refusal, so both ids must come back empty.
        QTest::newRow("currency has none") << TDictionary::Currencies << u"INSERT INTO currencies (name) VALUES ('c')"_s
                                           << u"INSERT INTO providers_prices (currency_id) VALUES (%1)"_s << QString();
    }
    void deleteGuards()
    {
        QFETCH(TDictionary, dictionary);
        QFETCH(QString, row);
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        const QString shop = f().db.shopDatabase();
        const QString id = QString::number(f().Insert(row));
        // The second, unreferenced row checks that an unused entry may be deleted.
        const QString other = QString::number(f().Insert(row));
        // %2 is swapped for the shop database name by plain text replacement, so arg fills only %1
        // with the id. Rows without %2 are unchanged by the replace.
        f().conn.Execute(QString(user).replace(u"%2"_s, shop).arg(id));
        QCOMPARE(DeleteRefusal(f().conn, dictionary, id, shop), refusal);
        QCOMPARE(DeleteRefusal(f().conn, dictionary, other, shop), QString());
    }

    // Both price lists and customers use it: the price lists are named first.
    void categoryPriceListsComeFirst()
    {
        const QString shop = f().db.shopDatabase();
        const int id = f().Insert(u"INSERT INTO category_client (name) VALUES ('c')"_s);
        f().conn.Execute(u"INSERT INTO providers_prices (categ_client_id) VALUES (%1)"_s.arg(id));
        // Here the same category is referenced from both the price lists and the shop's customers.
        f().conn.Execute(u"INSERT INTO `%1`.customers (cst_category_id) VALUES (%2)"_s.arg(shop).arg(id));
        QVERIFY(DeleteRefusal(f().conn, TDictionary::ClientCategories, QString::number(id), shop)
                    .contains(u"прайс-листы"_s));
        // The log, written to the fixture's log file, must show the existence query and its count
        // of one row.
        QVERIFY(f().Log().contains(u"Record_Exists"_s));
        QVERIFY(f().Log().contains(u"cnt=1"_s));
    }

    void categoryFlags_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("default") << u"def"_s;
        QTest::newRow("registration") << u"registration_def"_s;
    }
    void categoryFlags()
    {
        QFETCH(QString, column);
        // Category a starts flagged and b does not. Setting the flag on b must clear it from a, so
        // the rows ordered by name read "0|1".
        const int a = f().Insert(u"INSERT INTO category_client (name, %1) VALUES ('a', 1)"_s.arg(column));
        const int b = f().Insert(u"INSERT INTO category_client (name, %1) VALUES ('b', 0)"_s.arg(column));
        SetCategoryFlag(f().conn, column, QString::number(b));
        const QString flags = u"SELECT %1 FROM category_client ORDER BY name"_s.arg(column);
        QCOMPARE(f().Column(flags), u"0|1"_s);
        // An id that names no category must not leave the shop without a default.
        QVERIFY_THROWS_EXCEPTION(TDbError, SetCategoryFlag(f().conn, column, u"9999"_s));
        QVERIFY_THROWS_EXCEPTION(TDbError, SetCategoryFlag(f().conn, column, QString()));
        QCOMPARE(f().Column(flags), u"0|1"_s);
        QVERIFY(!f().conn.InTransaction());
        // a is kept only to create the row that starts with the flag.
        Q_UNUSED(a);
    }

    // A producer's name may be neither another producer's name nor another's synonym.
    void producerNames_data()
    {
        QTest::addColumn<QString>("name");
        // When editing, Bosch's own id is passed, so its own name and synonyms do not count
        // against it.
        QTest::addColumn<bool>("editing");  // the producer "Bosch" is renamed; otherwise a new one
        QTest::addColumn<QString>("refusal");
        QTest::newRow("new, free") << u"Febi"_s << false << QString();
        QTest::newRow("new, another's name") << u"Bosch"_s << false << u"Имя уже используется для производителя 'Bosch'!"_s;
        QTest::newRow("new, another's synonym") << u"Mahle Filter"_s << false
                                                << u"Имя уже используется для производителя 'Mahle'!"_s;
        // A name that differs only in case is still refused.
        QTest::newRow("new, case differs") << u"bosch"_s << false << u"Имя уже используется для производителя 'Bosch'!"_s;
        QTest::newRow("rename to own synonym") << u"Robert Bosch"_s << true << QString();
        QTest::newRow("rename kept") << u"Bosch"_s << true << QString();
        QTest::newRow("rename to another's synonym") << u"Mahle Filter"_s << true
                                                     << u"Имя уже используется для производителя 'Mahle'!"_s;
        QTest::newRow("rename to another's name") << u"Mahle"_s << true << u"Имя уже используется для производителя 'Mahle'!"_s;
        // The apostrophe and backslash check that the name is quoted when it is put into the
        // lookup query.
        QTest::newRow("apostrophe") << u"O'Reilly \\"_s << false << QString();
    }
    void producerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, editing);
        QFETCH(QString, refusal);
        // Every row starts from Bosch with the synonym "Robert Bosch" and Mahle with "Mahle
        // Filter". Producer has already added each producer's own name as a synonym.
        const int bosch = f().Producer(u"Bosch"_s);
        f().Synonym(bosch, u"Robert Bosch"_s);
        const int mahle = f().Producer(u"Mahle"_s);
        f().Synonym(mahle, u"Mahle Filter"_s);
        QCOMPARE(ProducerNameRefusal(f().conn, name, editing ? QString::number(bosch) : QString()), refusal);
    }

    void synonyms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free") << u"BOSCH AG"_s << QString();
        QTest::newRow("own synonym again") << u"Robert Bosch"_s << QString();
        // Synonyms are always added to Bosch. A producer's name is refused even when it is Bosch's
        // own, and re-adding Bosch's existing synonym is allowed.
        QTest::newRow("a producer's name") << u"Mahle"_s
                                           << u"Невозможно добавить синоним 'Mahle': существует производитель с таким именем."_s;
        QTest::newRow("own name") << u"Bosch"_s
                                  << u"Невозможно добавить синоним 'Bosch': существует производитель с таким именем."_s;
        QTest::newRow("another's synonym") << u"Mahle Filter"_s
                                           << u"Невозможно добавить синоним 'Mahle Filter': он уже принадлежит "
                                              u"производителю 'Mahle'."_s;
        QTest::newRow("apostrophe") << u"d'Artagnan"_s << QString();
    }
    void synonyms()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const int bosch = f().Producer(u"Bosch"_s);
        f().Synonym(bosch, u"Robert Bosch"_s);
        const int mahle = f().Producer(u"Mahle"_s);
        f().Synonym(mahle, u"Mahle Filter"_s);
        QCOMPARE(SynonymRefusal(f().conn, name, QString::number(bosch)), refusal);
    }

    // A producer with parts stays; one without goes with its synonyms, so no later load
    // maps a name to a producer that is gone.
    void deletingProducers()
    {
        const int bosch = f().Producer(u"Bosch"_s);
        f().Synonym(bosch, u"Robert Bosch"_s);
        const int mahle = f().Producer(u"Mahle"_s);
        f().Part(mahle, u"OC90"_s);
        // Mahle holds the part OC90, so its refusal must point the user to the "Очистить" and
        // "Слияние" commands.
        QVERIFY(ProducerDeleteRefusal(f().conn, QString::number(mahle)).contains(u"\"Очистить\""_s));
        QVERIFY(ProducerDeleteRefusal(f().conn, QString::number(mahle)).contains(u"\"Слияние\""_s));
        QCOMPARE(ProducerDeleteRefusal(f().conn, QString::number(bosch)), QString());
        DeleteProducer(f().conn, QString::number(bosch));
        QCOMPARE(f().Count(u"producers"_s), 1);
        // Deleting Bosch also removes both of its synonym rows, leaving only Mahle's own name.
        QCOMPARE(f().Column(u"SELECT name FROM producer_names ORDER BY name"_s), u"Mahle"_s);
        QVERIFY(!f().conn.InTransaction());

        // After its parts are cleared, Mahle can be deleted and still reads back under its name.
        ClearProducerParts(f().conn, QString::number(mahle));
        QCOMPARE(f().Count(u"detail"_s), 0);
        QCOMPARE(ProducerDeleteRefusal(f().conn, QString::number(mahle)), QString());
        QCOMPARE(ProducerName(f().conn, QString::number(mahle)), u"Mahle"_s);
    }
};

QTEST_GUILESS_MAIN(TestDictionaryRules)
#include "tst_dictionaryrules.moc"
