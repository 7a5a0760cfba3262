/*
 * Data-driven tests of Automatize, the parser of the automatic-run command line. Each table row
 * gives a command line, built by s from a UTF-16 literal so Cyrillic text arrives intact, and
 * names the field to check. intField and textField look fields up by parameter name, so one slot
 * per kind covers every field. The rows fix the tokenizer's rules for commas, blanks, tabs and
 * quotes, case-insensitive names with first-wins duplicates, strict integer reading, validity,
 * unknown-name reporting, rebuilding one line from separate arguments, and the exact help text.
 */
#include "automation/automatize.h"

#include <QScopeGuard>
#include <QTest>

using velmar::Automatize;

namespace {

// QString::fromUtf16 takes the literal as UTF-16, so the text does not depend on the execution
// character set.
QString s(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The integer fields by their parameter names, so one table covers them all.
int intField(const Automatize& a, const QString& name)
{
    // Boolean fields read as 0 or 1 so they can share the integer table.
    if (name == QLatin1String("updpricelist_id"))
        return a.updateListId;
    if (name == QLatin1String("detaillist_id"))
        return a.nomenclatureListId;
    if (name == QLatin1String("crosslist_id"))
        return a.crossListId;
    if (name == QLatin1String("articlelist_id"))
        return a.articleListId;
    if (name == QLatin1String("mode"))
        return a.nomenclatureMode;
    if (name == QLatin1String("UpdateOnly"))
        return a.updateOnlyMinutes;
    if (name == QLatin1String("YES"))
        return a.automaticConfirmation ? 1 : 0;
    if (name == QLatin1String("close"))
        return a.closeAtEnd ? 1 : 0;
    // Aborts the test run when the table misspells a field name, rather than returning a value.
    qFatal("unknown field");
}

// The same lookup for the text fields; an unknown name also aborts.
QString textField(const Automatize& a, const QString& name)
{
    if (name == QLatin1String("connection"))
        return a.connection;
    if (name == QLatin1String("login"))
        return a.login;
    if (name == QLatin1String("password"))
        return a.password;
    qFatal("unknown field");
}

}  // namespace

class TestAutomatize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void priceListIds_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QList<int>>("expected");
        // Numbered ids are taken from _1 upward, and the plain pricelist_id is appended after
        // them.
        QTest::newRow("numbered then plain")
            << s(u"pricelist_id_1=5,pricelist_id_2=7,pricelist_id=9,connection=x") << QList<int>{5, 7, 9};
        QTest::newRow("plain comes last whatever its place")
            << s(u"pricelist_id=9,pricelist_id_2=7,pricelist_id_1=5") << QList<int>{5, 7, 9};
        // Numbering stops at the first missing number, so _3 is not read without _2.
        QTest::newRow("gap ends the numbering")
            << s(u"pricelist_id_1=5,pricelist_id_3=8") << QList<int>{5};
        // Without _1 no numbered id is read at all, only the plain one.
        QTest::newRow("no number 1, nothing numbered")
            << s(u"pricelist_id_2=7,pricelist_id=9") << QList<int>{9};
        // An empty value stops the numbering just as a missing number does.
        QTest::newRow("empty value ends the numbering")
            << s(u"pricelist_id_1=5,pricelist_id_2=,pricelist_id_3=8") << QList<int>{5};
        // A numbered value that is not a number still takes its place, as 0, and the numbering
        // goes on.
        QTest::newRow("non-number is kept as 0")
            << s(u"pricelist_id_1=abc,pricelist_id_2=7") << QList<int>{0, 7};
        // The plain id is only added when it reads as a nonzero number.
        QTest::newRow("plain 0 is not added") << s(u"pricelist_id=0") << QList<int>{};
        QTest::newRow("plain non-number is not added") << s(u"pricelist_id=x1") << QList<int>{};
        QTest::newRow("names in any case")
            << s(u"PRICELIST_ID_1=5,PriceList_Id=9") << QList<int>{5, 9};
        // The number after the underscore must be written without leading zeros.
        QTest::newRow("leading zero in the number is another name")
            << s(u"pricelist_id_01=5") << QList<int>{};
        // The first of duplicated names wins, for numbered and plain names alike, so 6 and 10 are
        // dropped.
        QTest::newRow("first of a duplicated name wins")
            << s(u"pricelist_id_1=5,pricelist_id_1=6,pricelist_id=9,pricelist_id=10") << QList<int>{5, 9};
        // Ids are not deduplicated.
        QTest::newRow("same id twice is loaded twice")
            << s(u"pricelist_id_1=5,pricelist_id=5") << QList<int>{5, 5};
        // A null command line yields an empty list.
        QTest::newRow("empty command line") << QString() << QList<int>{};
    }
    void priceListIds()
    {
        QFETCH(QString, commandLine);
        QFETCH(QList<int>, expected);
        QCOMPARE(Automatize(commandLine).priceListIds, expected);
    }

    void intFields_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");
        QTest::newRow("update list") << s(u"updpricelist_id=12") << s(u"updpricelist_id") << 12;
        QTest::newRow("nomenclature list") << s(u"detaillist_id=3") << s(u"detaillist_id") << 3;
        QTest::newRow("cross list") << s(u"crosslist_id=4") << s(u"crosslist_id") << 4;
        QTest::newRow("article list") << s(u"articlelist_id=5") << s(u"articlelist_id") << 5;
        QTest::newRow("mode") << s(u"mode=2") << s(u"mode") << 2;
        QTest::newRow("update-only minutes") << s(u"UpdateOnly=60") << s(u"UpdateOnly") << 60;
        // Names match regardless of case.
        QTest::newRow("update-only lower case") << s(u"updateonly=15") << s(u"UpdateOnly") << 15;
        // A missing parameter reads as 0.
        QTest::newRow("missing reads 0") << s(u"mode=1") << s(u"crosslist_id") << 0;
        // Integers are read strictly in decimal: trailing letters, a hex prefix, a fraction, a
        // value beyond int or non-ASCII digits all give 0 rather than a partial value.
        QTest::newRow("trailing letters read 0") << s(u"detaillist_id=12a") << s(u"detaillist_id") << 0;
        QTest::newRow("hexadecimal reads 0") << s(u"detaillist_id=0x1F") << s(u"detaillist_id") << 0;
        QTest::newRow("fraction reads 0") << s(u"UpdateOnly=1.5") << s(u"UpdateOnly") << 0;
        QTest::newRow("too big reads 0") << s(u"crosslist_id=99999999999") << s(u"crosslist_id") << 0;
        QTest::newRow("cyrillic reads 0") << s(u"mode=два") << s(u"mode") << 0;
        // The name must match the whole text before '='.
        QTest::newRow("name needs its whole text") << s(u"mode_x=2") << s(u"mode") << 0;
        QTest::newRow("duplicated: first wins") << s(u"mode=1,mode=2") << s(u"mode") << 1;

        QTest::newRow("YES=1") << s(u"YES=1") << s(u"YES") << 1;
        // YES is on for any number above 0, and off for 0, negatives, words and an empty value.
        QTest::newRow("YES above 1") << s(u"YES=5") << s(u"YES") << 1;
        QTest::newRow("YES=0") << s(u"YES=0") << s(u"YES") << 0;
        QTest::newRow("YES negative") << s(u"YES=-1") << s(u"YES") << 0;
        QTest::newRow("YES word") << s(u"YES=yes") << s(u"YES") << 0;
        QTest::newRow("YES empty") << s(u"YES=") << s(u"YES") << 0;
        QTest::newRow("yes in lower case") << s(u"yes=1") << s(u"YES") << 1;
        // An item without '=' leaves YES off.
        QTest::newRow("YES without value") << s(u"YES") << s(u"YES") << 0;
        // First-wins holds for YES too, so a later YES=1 does not switch it on.
        QTest::newRow("YES duplicated: first wins") << s(u"YES=0,YES=1") << s(u"YES") << 0;
        QTest::newRow("close=1") << s(u"close=1") << s(u"close") << 1;
        // close follows the same rule as YES, so 2 reads as on.
        QTest::newRow("CLOSE=2") << s(u"CLOSE=2") << s(u"close") << 1;
        QTest::newRow("close=0") << s(u"close=0") << s(u"close") << 0;
        // close and YES are independent.
        QTest::newRow("close does not imply YES") << s(u"close=1") << s(u"YES") << 0;
    }
    void intFields()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, field);
        QFETCH(int, expected);
        QCOMPARE(intField(Automatize(commandLine), field), expected);
    }

    void textFields_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection") << s(u"connection=velmar_123") << s(u"connection") << s(u"velmar_123");
        // A tilde becomes a blank only in the connection name, every tilde there; login and
        // password keep theirs.
        QTest::newRow("tilde becomes blank") << s(u"connection=my~shop") << s(u"connection") << s(u"my shop");
        QTest::newRow("every tilde") << s(u"connection=~a~~b~") << s(u"connection") << s(u" a  b ");
        QTest::newRow("cyrillic profile") << s(u"connection=Склад~Север") << s(u"connection") << s(u"Склад Север");
        QTest::newRow("upper-case name") << s(u"CONNECTION=x") << s(u"connection") << s(u"x");
        // The text field keeps "0" as given; IsValid is what rejects it.
        QTest::newRow("connection 0 kept as given") << s(u"connection=0") << s(u"connection") << s(u"0");
        QTest::newRow("tilde kept in login") << s(u"login=a~b") << s(u"login") << s(u"a~b");
        QTest::newRow("tilde kept in password") << s(u"password=a~b") << s(u"password") << s(u"a~b");
        QTest::newRow("cyrillic login") << s(u"login=Вася") << s(u"login") << s(u"Вася");
        QTest::newRow("cyrillic password") << s(u"password=пароль") << s(u"password") << s(u"пароль");
        // The value is everything after the first '='.
        QTest::newRow("value keeps later =") << s(u"password=a=b=") << s(u"password") << s(u"a=b=");
        // Names are case-insensitive, but values keep their case.
        QTest::newRow("value keeps case") << s(u"Login=UserVasya") << s(u"login") << s(u"UserVasya");
        QTest::newRow("missing reads empty") << s(u"login=x") << s(u"password") << QString();
        QTest::newRow("duplicated: first wins") << s(u"login=a,login=b") << s(u"login") << s(u"a");
        // An empty first value still wins over a later non-empty one.
        QTest::newRow("empty first of duplicated wins")
            << s(u"login=,login=b") << s(u"login") << QString();
        // A blank ends an item just as a comma does, so an unquoted "my shop" reads "my"; a tab
        // does the same.
        QTest::newRow("blank separates items")
            << s(u"connection=my shop,login=u") << s(u"connection") << s(u"my");
        QTest::newRow("blank-separated items are read")
            << s(u"pricelist_id=5 login=u") << s(u"login") << s(u"u");
        QTest::newRow("tab separates items") << s(u"login=u\tpassword=p") << s(u"password") << s(u"p");
        // A double quote at the start of an item groups it up to the closing quote, keeping the
        // blanks and commas inside.
        QTest::newRow("quoted item keeps blanks")
            << s(u"pricelist_id=5,\"connection=my shop\",login=u") << s(u"connection") << s(u"my shop");
        QTest::newRow("quoted item keeps commas")
            << s(u"\"password=a,b\",login=u") << s(u"password") << s(u"a,b");
        // Inside quotes, a doubled quote stands for one quote.
        QTest::newRow("doubled quote inside quotes")
            << s(u"\"password=a\"\"b\"") << s(u"password") << s(u"a\"b");
        // Blanks around separators are skipped and kept in neither names nor values.
        QTest::newRow("blanks around commas")
            << s(u"  login=u ,  password=p  ") << s(u"password") << s(u"p");
        // A quote that does not open an item is an ordinary character.
        QTest::newRow("quote inside an unquoted item is kept")
            << s(u"login=a\"b") << s(u"login") << s(u"a\"b");
        // Here the quote opens no item, so the blank still splits it and the value keeps its
        // quote.
        QTest::newRow("quoted value is not unquoted")
            << s(u"connection=\"my shop\"") << s(u"connection") << s(u"\"my");
        // A quote with no closing quote takes the rest of the line.
        QTest::newRow("unterminated quote takes the rest")
            << s(u"login=u,\"connection=my shop") << s(u"connection") << s(u"my shop");
        // The closing quote ends the item even without a comma.
        QTest::newRow("text after a closing quote is a new item")
            << s(u"\"login=a\"password=p") << s(u"password") << s(u"p");
        // Empty items between separators are ignored.
        QTest::newRow("empty items skipped") << s(u",,login=u,,") << s(u"login") << s(u"u");
        // With blanks around '=', the line splits into "login", "=" and "u", so login gets no
        // value.
        QTest::newRow("blanks around = break the item")
            << s(u"login = u") << s(u"login") << QString();
        // A switch without '=' does not disturb the items around it.
        QTest::newRow("switch between items")
            << s(u"login=u,/NOTEMPORARY,password=p") << s(u"password") << s(u"p");
    }
    void textFields()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(textField(Automatize(commandLine), field), expected);
    }

    void isValid_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("valid");
        // Validity needs at least one nonzero list id and a connection that is neither empty nor
        // "0"; no login is required.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only the switch") << s(u"/NOTEMPORARY") << false;
        QTest::newRow("switch and parameters") << s(u"/NOTEMPORARY,pricelist_id=5,connection=x") << true;
        QTest::newRow("garbage") << s(u"hello world") << false;
        QTest::newRow("help example")
            << s(u"pricelist_id=10,connection=velmar_123,login=uservasya,password=lurko,mode=0,YES=1,"
                 u"close=1,UpdateOnly=5")
            << true;
        QTest::newRow("price list") << s(u"pricelist_id=1,connection=x") << true;
        QTest::newRow("numbered price list") << s(u"pricelist_id_1=1,connection=x") << true;
        QTest::newRow("update list alone") << s(u"updpricelist_id=2,connection=x") << true;
        QTest::newRow("nomenclature list") << s(u"detaillist_id=3,connection=x") << true;
        QTest::newRow("cross list") << s(u"crosslist_id=4,connection=x") << true;
        QTest::newRow("article list") << s(u"articlelist_id=5,connection=x") << true;
        QTest::newRow("cyrillic connection") << s(u"crosslist_id=4,connection=Склад~Север") << true;
        QTest::newRow("no list") << s(u"connection=x,login=u,password=p") << false;
        // Ids of 0 count as no list.
        QTest::newRow("list ids 0") << s(u"pricelist_id=0,detaillist_id=0,connection=x") << false;
        // The numbered id reads as 0 here, so there is still no list.
        QTest::newRow("numbered price list not a number") << s(u"pricelist_id_1=a,connection=x") << false;
        QTest::newRow("no connection") << s(u"pricelist_id=1") << false;
        QTest::newRow("empty connection") << s(u"pricelist_id=1,connection=") << false;
        QTest::newRow("connection 0") << s(u"pricelist_id=1,connection=0") << false;
        // First-wins applies before the check, so the later, usable connection is ignored.
        QTest::newRow("connection 0 first of two") << s(u"pricelist_id=1,connection=0,connection=x") << false;
        // Only the exact text "0" is rejected.
        QTest::newRow("connection 00 is a name") << s(u"pricelist_id=1,connection=00") << true;
        // Replacement lists are not taken unless AcceptReplacementLists has been called.
        QTest::newRow("replacement list has no parameter") << s(u"replacelist_id=1,connection=x") << false;
        QTest::newRow("no login needed") << s(u"pricelist_id=1,connection=x,YES=1") << true;
        QTest::newRow("lower-case names") << s(u"PRICELIST_ID=1,Connection=x") << true;
    }
    void isValid()
    {
        QFETCH(QString, commandLine);
        QFETCH(bool, valid);
        QCOMPARE(Automatize(commandLine).IsValid(), valid);
    }

    // The headless loader takes replacement lists; the parameter reads as any list id there.
    void replacementListsWhereAccepted()
    {
        // AcceptReplacementLists sets a static switch; the scope guard turns it back off so later
        // tests see the default.
        Automatize::AcceptReplacementLists();
        const auto restore = qScopeGuard([] { Automatize::AcceptReplacementLists(false); });
        const Automatize a(s(u"replacelist_id=7,connection=x"));
        QCOMPARE(a.replaceListId, 7);
        QVERIFY(a.IsValid());
        // A negative id is reported in BadValues as the item text, as written, and makes the line
        // invalid.
        const Automatize bad(s(u"replacelist_id=-2,connection=x"));
        QCOMPARE(bad.BadValues(), QStringList{s(u"replacelist_id=-2")});
        QVERIFY(!bad.IsValid());
    }

    // Names that are no parameter are noted as written, once each; the numbered price lists,
    // any case and switches without "=" are no unknown names.
    void unknownNames_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("unknown");
        // Numbered price list names, in any letter case, count as known.
        QTest::newRow("all known") << s(u"PRICELIST_ID_2=1,pricelist_id_1=3,Connection=x,login=a,yes=1,mode=1,updateonly=5")
                                   << QStringList();
        // A switch without '=' is never an unknown name.
        QTest::newRow("switch") << s(u"/NOTEMPORARY detaillist_id=1,connection=x") << QStringList();
        QTest::newRow("misspelled") << s(u"pricelist_ld=5,connection=x") << QStringList{s(u"pricelist_ld")};
        // Unknown names are listed once each, in order of first appearance; "pricelist_id_N" and
        // "pricelist_id_0" are not valid numbered names.
        QTest::newRow("twice and another") << s(u"foo=bar,pricelist_id=1,foo=2,connection=x,pricelist_id_N=4,pricelist_id_0=1")
                                           << QStringList{s(u"foo"), s(u"pricelist_id_N"), s(u"pricelist_id_0")};
        // Without AcceptReplacementLists, replacelist_id is an unknown name.
        QTest::newRow("replacement lists not taken here") << s(u"replacelist_id=1,connection=x")
                                                          << QStringList{s(u"replacelist_id")};
    }
    void unknownNames()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, unknown);
        QCOMPARE(Automatize(line).UnknownNames(), unknown);
    }

    // Clearing the connection (unknown profile, SHIFT) is how a run falls back to interactive.
    void clearedConnectionMakesInvalid()
    {
        // HasConnection follows the field as it is now, not the parsed line, and IsValid follows
        // HasConnection.
        Automatize a(s(u"pricelist_id=1,connection=x"));
        QVERIFY(a.HasConnection());
        a.connection.clear();
        QVERIFY(!a.HasConnection());
        QVERIFY(!a.IsValid());
    }

    void runFlagsStartCleared()
    {
        // The run state starts cleared whatever the line asks for.
        const Automatize a(s(u"pricelist_id=1,connection=x,YES=1,close=1"));
        QVERIFY(!a.runStarted);
        QVERIFY(!a.runInProgress);
        QVERIFY(a.chosenProfileName.isEmpty());
    }

    void rawCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // RawCommandLine joins arguments with single blanks and quotes only where it needs to.
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("one") << QStringList{s(u"pricelist_id=5,connection=x")}
                             << s(u"pricelist_id=5,connection=x");
        // An argument with a comma but no blank is not quoted.
        QTest::newRow("several joined by blanks") << QStringList{s(u"pricelist_id=5,"), s(u"/NOTEMPORARY")}
                                                  << s(u"pricelist_id=5, /NOTEMPORARY");
        // An argument with a blank is wrapped in quotes, which the tokenizer reads back as one
        // item.
        QTest::newRow("blank quotes the argument") << QStringList{s(u"connection=my shop")}
                                                   << s(u"\"connection=my shop\"");
        // Inner quotes are doubled so the tokenizer reads back a single quote.
        QTest::newRow("quote doubled inside quotes") << QStringList{s(u"password=a\"b c")}
                                                     << s(u"\"password=a\"\"b c\"");
        // An empty argument becomes a pair of quotes so that it keeps its place.
        QTest::newRow("empty argument") << QStringList{QString()} << s(u"\"\"");
    }
    void rawCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(Automatize::RawCommandLine(arguments), expected);
    }

    // What a shell hands over as separate arguments reads as the same items.
    void fromArguments()
    {
        // Built from separate arguments, a blank in the connection and a quote plus a blank in the
        // password survive, as the quoted-item rules require.
        const Automatize a(QStringList{s(u"pricelist_id_1=5,login=Вася"), s(u"connection=Мой магазин"),
                                       s(u"password=a\"b c"), s(u"YES=1")});
        QCOMPARE(a.priceListIds, (QList<int>{5}));
        QCOMPARE(a.login, s(u"Вася"));
        QCOMPARE(a.connection, s(u"Мой магазин"));
        QCOMPARE(a.password, s(u"a\"b c"));
        QVERIFY(a.automaticConfirmation);
        QVERIFY(a.IsValid());
        // An empty argument list is invalid.
        QVERIFY(!Automatize(QStringList()).IsValid());
    }

    void helpText()
    {
        // Compared character for character, so any change to the help text must be made here too.
        QCOMPARE(Automatize::HelpText(),
                 s(u"Параметры командной строки Velmar:\npricelist_id=ID\nupdpricelist_id=ID\n"
                   u"detaillist_id=ID\ncrosslist_id=ID\narticlelist_id=ID\n\nconnection=имя_базы_данных\n"
                   u"login=логин\npassword=пароль (опционно)\n\nmode=режим_загрузки (0-все, 1-только "
                   u"известные, 2-только новые)\nYES=1 (автоматическое подтверждение)\nclose=1 "
                   u"(автоматическое закрытие программы)\nUpdateOnly=<N> (загружать файл, только если он "
                   u"изменился не менее N минут назад)\n\nпараметры передаются через запятую без "
                   u"разделитей, например так:\npricelist_id=10,connection=velmar_123,login=uservasya,"
                   u"password=lurko,mode=0,YES=1,close=1,UpdateOnly=5\n"));
    }
};

QTEST_GUILESS_MAIN(TestAutomatize)
#include "tst_automatize.moc"
