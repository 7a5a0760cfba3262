// The preview of a loaded list for each kind, and the parts viewer's pages and filters,
// on the private server.
#include "../viewerfixture.h"
#include "db/dataset.h"
#include "viewers/ui/detailviewdlg.h"
#include "viewers/ui/detailviewform.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::RecordingPrompts;
using velmar::test::ViewerFixture;
using velmar::test::WhenShown;

namespace {

// Reads the header text of each column; titles on two lines carry a "\n" between the parts.
QStringList Titles(QTableView* grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

// Values come from SortedColumn, so the expected lists below are written in sorted order and do
// not depend on the order of rows in the grid.
QStringList Column(TDataSet& set, const QString& field)
{
    return velmar::test::SortedColumn(set, field);
}

}  // namespace

// All the tests share one fixture, which is emptied before each test. Each test drives a modal
// window from inside a WhenShown callback, because Show blocks until the window closes.
class TestListPreview : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f_;
    // Message boxes are recorded here instead of being shown; init clears them, and the tests
    // expect either none or exactly one.
    RecordingPrompts prompts_;
    ViewerFixture& f() { return *f_; }

    // Nomenclature lists 1 (no language) and 2 (language 2), a cross list 3 of 250 crosses,
    // a replacement list 4 of three, an article list 5 of two.
    void Catalogue()
    {
        // List 1 has no language, and list 2 has language 2.
        f().conn.Execute(u"INSERT INTO detaillist (detaillist_id, lng_id) VALUES (1, NULL), (2, 2)"_s);
        f().conn.Execute(u"INSERT INTO detail_univers (univers_id, univers_name) VALUES (1, 'Универсальная')"_s);
        const int bosch = f().Producer(u"Bosch"_s);
        const int mann = f().Producer(u"Манн"_s);
        // The third argument of Detail is the list. A1 and M1 go to list 1, and only A1 gets the
        // universality name, so list 1's column reads an empty value and "Универсальная".
        const int a = f().Detail(bosch, u"A1"_s, 1);
        f().conn.Execute(u"UPDATE detail SET univers_id = 1, weight = 1.5 WHERE detail_id = %1"_s.arg(a));
        f().Detail(mann, u"M1"_s, 1);
        const int t1 = f().Detail(bosch, u"T1"_s, 2);
        const int t2 = f().Detail(bosch, u"T2"_s, 2);
        const int t3 = f().Detail(mann, u"T3"_s, 2);
        // T1 and T3 get names in language '2' and T2 only in language '1'. The language-2 preview
        // is expected to show two rows, Свеча and Фильтр, even though list 2 holds three parts.
        f().conn.Execute(u"INSERT INTO detail_names_lng (detail_id, detail_name, lng) VALUES (%1, 'Фильтр', '2'), "
                         u"(%2, 'Filter', '1'), (%3, 'Свеча', '2')"_s.arg(t1)
                             .arg(t2)
                             .arg(t3));
        // 260 extra Mann parts, X1 to X260, give the cross list 250 partners for A1; the preview
        // grid is expected to hold only 100 of them.
        f().conn.Execute(u"INSERT INTO detail (code, prd_id) SELECT CONCAT('X', seq), %1 FROM seq_1_to_260"_s.arg(mann));
        f().conn.Execute(u"INSERT INTO detail_cross (crosslist_id, detail_id1, detail_id2) "
                         u"SELECT 3, %1, d.detail_id FROM detail d WHERE d.code LIKE 'X%' LIMIT 250"_s.arg(a));
        // All three replacements point at X parts, which belong to Mann, so every prd_name2 reads
        // "Манн".
        f().conn.Execute(u"INSERT INTO detail_replace (replacelist_id, detail_id1, detail_id2) "
                         u"SELECT 4, %1, d.detail_id FROM detail d WHERE d.code LIKE 'X%' LIMIT 3"_s.arg(a));
        const int provider = f().Insert(u"INSERT INTO provider (short_name) VALUES ('Поставщик')"_s);
        // List 5 has two articles, ART-1 and ART-3; ART-9 belongs to list 6 and must not appear in
        // list 5's preview.
        f().conn.Execute(u"INSERT INTO provider_articles (pra_prl_id, pra_detail_id, pra_provider_id, pra_article) "
                         u"VALUES (5, %1, %2, 'ART-1'), (5, %3, %2, 'ART-3'), (6, %1, %2, 'ART-9')"_s.arg(a)
                             .arg(provider)
                             .arg(t3));
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<ViewerFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
    }

    // kind is passed as an int and cast to TPreviewKind. An empty field skips the column check, as
    // the cross list row does.
    void preview_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("values");
        const QStringList nomenclature{u"Производитель"_s, u"Код детали"_s, u"Наименование"_s,
                                       u"Вес"_s,           u"Объем"_s,      u"Признак универсальности"_s};
        QTest::newRow("nomenclature without a language")
            << 1 << 1 << u"Детали"_s << nomenclature << 2 << u"univers_name"_s
            << QStringList{QString(), u"Универсальная"_s};
        QTest::newRow("nomenclature with language 2")
            << 1 << 2 << u"Детали"_s << (QStringList(nomenclature) << u"Перевод"_s) << 2 << u"translate"_s
            << QStringList{u"Свеча"_s, u"Фильтр"_s};
        QTest::newRow("cross list of 250") << 3 << 3 << u"Кросс-лист"_s
                                           << QStringList{u"Деталь\nПроизводитель"_s, u"Деталь\nКод детали"_s,
                                                          u"Деталь-кросс\nПроизводитель"_s,
                                                          u"Деталь-кросс\nКод детали"_s}
                                           << 100 << QString() << QStringList{};
        QTest::newRow("replacements") << 4 << 4 << u"Замены деталей"_s
                                      << QStringList{u"Деталь\nПроизводитель"_s, u"Деталь\nКод детали"_s,
                                                     u"Заменена на\nПроизводитель"_s, u"Заменена на\nКод детали"_s}
                                      << 3 << u"prd_name2"_s << QStringList{u"Манн"_s, u"Манн"_s, u"Манн"_s};
        QTest::newRow("supplier articles")
            << 5 << 5 << u"Артикулы поставщика"_s
            << QStringList{u"Деталь"_s, u"Производитель"_s, u"Артикул"_s, u"Поставщик"_s} << 2 << u"col_article"_s
            << QStringList{u"ART-1"_s, u"ART-3"_s};
    }
    void preview()
    {
        QFETCH(int, kind);
        QFETCH(int, list);
        QFETCH(QString, caption);
        QFETCH(QStringList, titles);
        QFETCH(int, rows);
        QFETCH(QString, field);
        QFETCH(QStringList, values);
        Catalogue();
        TDetailViewDlg dialog;
        bool seen = false;
        // The callback runs while Show is blocking. seen proves it ran, and Escape closes the
        // dialog, which is why Show must return Rejected.
        auto watch = WhenShown<TDetailViewDlg>([&](TDetailViewDlg* d) {
            seen = true;
            QCOMPARE(d->windowTitle(), caption);
            QCOMPARE(Titles(d->Grid()), titles);
            QCOMPARE(d->Grid()->model()->rowCount(), rows);
            if (!field.isEmpty())
                QCOMPARE(Column(*d->Rows(), field), values);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(dialog.Show(f().conn, TPreviewKind(kind), list), int(QDialog::Rejected));
        QVERIFY(seen);
        // A preview that succeeds must not raise any message box.
        QVERIFY(prompts_.boxes.isEmpty());
    }

    void failingPreviewShowsTheBoxAndNoWindow()
    {
        Catalogue();
        // The rename makes the cross preview's query fail. The name is restored straight after
        // Show, before any comparison, so a failed check that returns early cannot leave the table
        // renamed.
        f().conn.Execute(u"RENAME TABLE detail_cross TO gone_detail_cross"_s);
        TDetailViewDlg dialog;
        bool seen = false;
        auto watch = WhenShown<TDetailViewDlg>([&](TDetailViewDlg*) { seen = true; });
        // On failure Show reports Rejected without ever showing the window, and the one box
        // records the reason.
        const int result = dialog.Show(f().conn, TPreviewKind::Cross, 3);
        f().conn.Execute(u"RENAME TABLE gone_detail_cross TO detail_cross"_s);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!seen);
        QCOMPARE(prompts_.boxes.size(), 1);
        QVERIFY(prompts_.boxes[0].text.startsWith(u"Не могу открыть таблицу!\n\n"_s));
    }

    // 230 parts: the last page is known only after a step past it.
    void partsPages_data()
    {
        // 230 Bosch parts at 100 a page make pages of 100, 100 and 30. The total shows as "?"
        // until a Next past the third page finds nothing more. After that the label reads 3/3 and
        // Last becomes enabled.
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("lastOn");
        QTest::newRow("shown") << QStringList{} << u"1/?"_s << 100 << false;
        QTest::newRow("next twice") << QStringList{u"NextBtn"_s, u"NextBtn"_s} << u"3/?"_s << 30 << false;
        QTest::newRow("past the end")
            << QStringList{u"NextBtn"_s, u"NextBtn"_s, u"NextBtn"_s} << u"3/3"_s << 30 << true;
        // Once the end is known, a further Next stays on page 3.
        QTest::newRow("known end stops next")
            << QStringList{u"NextBtn"_s, u"NextBtn"_s, u"NextBtn"_s, u"NextBtn"_s} << u"3/3"_s << 30 << true;
        QTest::newRow("last from the first")
            << QStringList{u"NextBtn"_s, u"NextBtn"_s, u"NextBtn"_s, u"FirstBtn"_s, u"LastBtn"_s} << u"3/3"_s << 30
            << true;
        // Each Prior steps back one page; the total is still unknown.
        QTest::newRow("prior") << QStringList{u"NextBtn"_s, u"PriorBtn"_s, u"PriorBtn"_s} << u"1/?"_s << 100
                               << false;
        // While the total is unknown, Last is disabled, so clicking it leaves the view on page 2.
        QTest::newRow("last unknown does nothing") << QStringList{u"NextBtn"_s, u"LastBtn"_s} << u"2/?"_s << 100
                                                   << false;
    }
    void partsPages()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, label);
        QFETCH(int, rows);
        QFETCH(bool, lastOn);
        const int bosch = f().Producer(u"Bosch"_s);
        const int other = f().Producer(u"Mann"_s);
        f().conn.Execute(u"INSERT INTO detail (code, prd_id) SELECT CONCAT('B', seq), %1 FROM seq_1_to_230"_s.arg(bosch));
        // The 50 Mann parts must never show under the "Bosch" filter, as checked by the column
        // test in the callback.
        f().conn.Execute(u"INSERT INTO detail (code, prd_id) SELECT CONCAT('M', seq), %1 FROM seq_1_to_50"_s.arg(other));
        TDetailViewForm form(f().conn);
        bool seen = false;
        auto watch = WhenShown<TDetailViewForm>([&](TDetailViewForm* d) {
            seen = true;
            for (const QString& button : buttons)
                QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
            QCOMPARE(d->findChild<QLabel*>(u"pagesLabel"_s)->text(), label);
            QCOMPARE(d->Parts().RowCount(), rows);
            QCOMPARE(d->findChild<QPushButton*>(u"LastBtn"_s)->isEnabled(), lastOn);
            QVERIFY(Column(d->Parts(), u"producer"_s).filter(u"Mann"_s).isEmpty());
            QTest::mouseClick(d->findChild<QPushButton*>(u"OkBtn"_s), Qt::LeftButton);
        });
        // Show presets the producer filter to "Bosch", and OK closes the form with Accepted.
        QCOMPARE(form.Show(u"Bosch"_s), int(QDialog::Accepted));
        QVERIFY(seen);
    }

    void partsFilter_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("codes");
        // The code filter matches anywhere in the code: 112, 12A and X12 all contain "12".
        QTest::newRow("code anywhere") << QString() << u"12"_s << QStringList{u"112"_s, u"12A"_s, u"X12"_s};
        // "os" occurs only in Bosch, so only Bosch's three parts match.
        QTest::newRow("producer anywhere") << u"os"_s << QString() << QStringList{u"12A"_s, u"A1B2"_s, u"X12"_s};
        QTest::newRow("both") << u"Bosch"_s << u"12"_s << QStringList{u"12A"_s, u"X12"_s};
        // The apostrophe in the filter must reach the query as part of the value, matching
        // O'Neil's single part.
        QTest::newRow("apostrophe") << u"O'N"_s << QString() << QStringList{u"112"_s};
        QTest::newRow("nothing") << u"Nobody"_s << QString() << QStringList{};
    }
    void partsFilter()
    {
        QFETCH(QString, producer);
        QFETCH(QString, code);
        QFETCH(QStringList, codes);
        const int bosch = f().Producer(u"Bosch"_s);
        const int neil = f().Producer(u"O'Neil"_s);
        f().Detail(bosch, u"X12"_s);
        f().Detail(bosch, u"12A"_s);
        f().Detail(bosch, u"A1B2"_s);
        f().Detail(neil, u"112"_s);
        TDetailViewForm form(f().conn);
        auto watch = WhenShown<TDetailViewForm>([&](TDetailViewForm* d) {
            d->findChild<QLineEdit*>(u"producerEdit"_s)->setText(producer);
            d->findChild<QLineEdit*>(u"codeEdit"_s)->setText(code);
            // Enter filters.
            QTest::keyClick(d->findChild<QLineEdit*>(u"codeEdit"_s), Qt::Key_Return);
            QVERIFY(d->isVisible());
            QCOMPARE(Column(d->Parts(), u"code"_s), codes);
            // Filtering goes back to page 1, with the total unknown again.
            QCOMPARE(d->findChild<QLabel*>(u"pagesLabel"_s)->text(), u"1/?"_s);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // Show with no producer preset; the result is not checked because Escape ends the form.
        form.Show(QString());
        QVERIFY(prompts_.boxes.isEmpty());
    }
};

QTEST_MAIN(TestListPreview)
#include "tst_listpreview.moc"
