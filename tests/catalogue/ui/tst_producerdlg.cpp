// The producer dictionary on the private server: names unique across producers and
// synonyms, the synonym list, the guarded delete, "Очистить", "Слияние" and pick mode.
#include "../../dictionaries/dictfixture.h"
#include "catalogue/ui/producerdlg.h"
#include "catalogue/ui/sliyanieprddlg.h"
#include "db/dataset.h"
#include "dictionaries/ui/newform.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DictFixture;
using velmar::test::RecordingPrompts;
using velmar::test::WhenShown;

namespace {

void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

class TestProducerDlg : public QObject {
    Q_OBJECT

    std::unique_ptr<DictFixture> f_;
    RecordingPrompts prompts_;
    DictFixture& f() { return *f_; }

    // Runs the dictionary, acts on it, closes it.
    void Run(TProducerDlg& dialog, const std::function<void(TProducerDlg*)>& act)
    {
        const auto watch = WhenShown<TProducerDlg>([&](TProducerDlg* d) {
            act(d);
            if (d->isVisible())
                d->reject();
        });
        dialog.RunDictionary();
    }

    // Opens the record dialog of the current grid (add or edit), types the name, says OK.
    void Record(QAction* command, const QString& field, const QString& text)
    {
        const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
            Type(form->findChild<QLineEdit*>(field), text);
            QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
        });
        command->trigger();
    }

    void FocusNames(TProducerDlg* d)
    {
        d->activateWindow();
        d->NamesGrid()->setFocus();
        QCOMPARE(d->CurrentGrid(), d->NamesGrid());
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DictFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
        prompts_.answers.clear();
    }

    // Adding or renaming a producer: refused while the name belongs to another producer,
    // as its name or a synonym; the refusal is the framework's box and nothing is written.
    void producerNames_data()
    {
        QTest::addColumn<bool>("rename");  // Bosch renamed; otherwise a new producer
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("new, another's synonym") << false << u"Mahle Filter"_s
                                                << u"Имя уже используется для производителя 'Mahle'!"_s;
        QTest::newRow("new, free") << false << u"Фебест"_s << QString();
        QTest::newRow("rename to own synonym") << true << u"Robert Bosch"_s << QString();
        QTest::newRow("rename to another's name") << true << u"Mahle"_s
                                                  << u"Имя уже используется для производителя 'Mahle'!"_s;
    }
    void producerNames()
    {
        QFETCH(bool, rename);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const int bosch = f().Producer(u"Bosch"_s);
        f().Synonym(bosch, u"Robert Bosch"_s);
        const int mahle = f().Producer(u"Mahle"_s);
        f().Synonym(mahle, u"Mahle Filter"_s);
        const QString before = f().Column(u"SELECT prd_name FROM producers ORDER BY prd_id"_s);
        TProducerDlg dialog(f().conn);
        QStringList names;
        Run(dialog, [&](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosch"_s));
            Record(rename ? d->cmEdit() : d->cmAdd(), u"prd_name"_s, name);
            for (int row = 0; row < d->Names().RowCount(); ++row)
                names << d->Names().Value(row, u"name"_s).toString();
        });
        if (refusal.isEmpty()) {
            QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.boxes.value(0).text));
            QVERIFY(f().Column(u"SELECT prd_name FROM producers ORDER BY prd_id"_s).contains(name));
            // The saved producer is current, its own name among its names.
            QVERIFY2(names.contains(name), qPrintable(names.join(u'|')));
            QCOMPARE(f().Count(u"producer_names WHERE name = "_s + SqlQuote(name)), 1);
        } else {
            QCOMPARE(prompts_.boxes.size(), 1);
            QCOMPARE(prompts_.boxes.first().text,
                     u"Введены неверные данные!\n\nОШИБКА: "_s + refusal + u"\nОперация отменена."_s);
            QCOMPARE(f().Column(u"SELECT prd_name FROM producers ORDER BY prd_id"_s), before);
        }
    }

    // Synonyms: one equal to a producer's name or owned by another producer is refused;
    // the producer's own name cannot be removed, others go after the question.
    void synonyms()
    {
        const int bosch = f().Producer(u"Bosch"_s);
        const int mahle = f().Producer(u"Mahle"_s);
        f().Synonym(mahle, u"Mahle Filter"_s);
        TProducerDlg dialog(f().conn);
        Run(dialog, [&](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosch"_s));
            FocusNames(d);
            Record(d->cmAdd(), u"name"_s, u"Mahle"_s);
            Record(d->cmAdd(), u"name"_s, u"Mahle Filter"_s);
            Record(d->cmAdd(), u"name"_s, u"Бош'с"_s);
            QCOMPARE(d->Names().RowCount(), 2);
            // Its own name: nothing happens, not even the question.
            QVERIFY(d->Names().Locate(u"name"_s, u"Bosch"_s));
            const qsizetype boxes = prompts_.boxes.size();
            d->cmDel()->trigger();
            QCOMPARE(prompts_.boxes.size(), boxes);
            prompts_.answers = {id::Yes};
            QVERIFY(d->Names().Locate(u"name"_s, u"Бош'с"_s));
            d->cmDel()->trigger();
            QCOMPARE(d->Names().RowCount(), 1);
        });
        QCOMPARE(prompts_.boxes.size(), 3);
        QCOMPARE(prompts_.boxes[0].text, u"Введены неверные данные!\n\nОШИБКА: Невозможно добавить синоним 'Mahle': "
                                         u"существует производитель с таким именем.\nОперация отменена."_s);
        QVERIFY(prompts_.boxes[1].text.contains(u"он уже принадлежит производителю 'Mahle'"_s));
        QCOMPARE(prompts_.boxes[2].caption, u"Удаление записи"_s);
        QCOMPARE(f().Column(u"SELECT name FROM producer_names WHERE prd_id = %1"_s.arg(bosch)), u"Bosch"_s);
    }

    // The unknown producer cannot be deleted, nor its synonyms while it is current; a
    // producer with parts is refused naming "Очистить" and "Слияние"; one without goes
    // with its synonyms.
    void deleting()
    {
        f().Producer(u"Неизвестный"_s, 1);
        const int bosch = f().Producer(u"Bosch"_s);
        f().Part(bosch, u"0986"_s);
        const int febi = f().Producer(u"Febi"_s);
        f().Synonym(febi, u"FEBI BILSTEIN"_s);
        TProducerDlg dialog(f().conn);
        Run(dialog, [&](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Неизвестный"_s));
            QVERIFY(!d->cmDel()->isEnabled());
            FocusNames(d);
            QVERIFY(!d->cmDel()->isEnabled());
            d->Grid()->setFocus();
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosch"_s));
            QVERIFY(d->cmDel()->isEnabled());
            d->cmDel()->trigger();
            prompts_.answers = {id::Yes};
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Febi"_s));
            d->cmDel()->trigger();
        });
        QCOMPARE(prompts_.boxes.size(), 2);
        QCOMPARE(prompts_.boxes[0].text, u"Невозможно удалить производителя, т.к. в номенклатуре есть его детали.\n"
                                         u"Сначала удалите их (\"Очистить\") или слейте производителя с другим "
                                         u"(\"Слияние\")."_s);
        QCOMPARE(prompts_.boxes[1].text, u"Вы уверены, что хотите удалить запись?"_s);
        QCOMPARE(f().Column(u"SELECT prd_name FROM producers ORDER BY prd_id"_s), u"Неизвестный|Bosch"_s);
        QCOMPARE(f().Count(u"producer_names WHERE prd_id = %1"_s.arg(febi)), 0);
    }

    // "Очистить" asks, then deletes the producer's parts only.
    void clearParts()
    {
        const int bosch = f().Producer(u"Bosch"_s);
        const int febi = f().Producer(u"Febi"_s);
        f().Part(bosch, u"1"_s);
        f().Part(febi, u"2"_s);
        TProducerDlg dialog(f().conn);
        Run(dialog, [&](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosch"_s));
            d->cmClearDetailExecute();  // "Нет" by default
            QCOMPARE(f().Count(u"detail"_s), 2);
            prompts_.answers = {id::Yes};
            d->cmClearDetail()->trigger();
        });
        QCOMPARE(prompts_.boxes.size(), 2);
        QCOMPARE(prompts_.boxes[0].text, u"Удалить из номенклатуры детали, связанные с выбранным производителем?"_s);
        QCOMPARE(prompts_.boxes[0].caption, u"Внимание"_s);
        QCOMPARE(prompts_.boxes[0].flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
        QCOMPARE(f().Column(u"SELECT prd_id FROM detail"_s), QString::number(febi));
    }

    // "Слияние" opens the merge dialog on the current producer; "Слить" closes the
    // dictionary with the merge's result and the chosen pairs.
    void mergeFromTheDictionary()
    {
        f().Producer(u"Неизвестный"_s, 1);  // producer 1 is never merged
        f().Producer(u"Bosch"_s);
        f().Producer(u"Bosh"_s);
        TProducerDlg dialog(f().conn);
        int result = -1;
        const auto watch = WhenShown<TProducerDlg>([&](TProducerDlg* d) {
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosh"_s));
            const auto merge = WhenShown<TSliyaniePrdDlg>([&](TSliyaniePrdDlg* m) {
                // The dictionary's current producer is the one offered for merging.
                auto* left = m->findChild<QListWidget*>(u"lbxLishnie"_s);
                QCOMPARE(left->currentItem()->text(), u"Bosh"_s);
                auto* right = m->findChild<QListWidget*>(u"lbxSkemslit"_s);
                right->setCurrentItem(right->findItems(u"Bosch"_s, Qt::MatchExactly).value(0));
                QTest::mouseClick(m->findChild<QPushButton*>(u"AddBtn"_s), Qt::LeftButton);
                QTest::mouseClick(m->findChild<QPushButton*>(u"OkBtn"_s), Qt::LeftButton);
            });
            d->cmSliyanieProd()->trigger();
        });
        result = dialog.RunDictionary();
        QCOMPARE(result, TBaseSpravDlg::MergeResult);
        QCOMPARE(dialog.MergePairs().Count(), 1);
        QCOMPARE(dialog.MergePairs().Item(0).Superfluous.prd_name, u"Bosh"_s);
        QCOMPARE(dialog.MergePairs().Item(0).Target.prd_name, u"Bosch"_s);
    }

    // Pick mode: only the producer list, opened alone; the chosen producer comes back whole.
    void pickMode()
    {
        const int bosch = f().Producer(u"Bosch"_s);
        f().conn.Execute(u"UPDATE producers SET prd_full_name = 'Robert Bosch GmbH', prd_oem = 1 WHERE prd_id = %1"_s.arg(bosch));
        f().Producer(u"Febi"_s);
        bool namesShown = true;
        bool namesOpen = true;
        bool merge = true;
        const auto watch = WhenShown<TProducerDlg>([&](TProducerDlg* d) {
            namesShown = d->NamesGrid()->isVisible() || d->findChild<QGroupBox*>(u"PaddingPanel"_s)->isVisible();
            namesOpen = d->Names().IsOpen();
            merge = d->cmSliyanieProd()->isEnabled();
            QVERIFY(d->Producers().Locate(u"prd_name"_s, u"Bosch"_s));
            d->accept();
        });
        const std::optional<TProducer> picked = PickProducerFromDictionary(f().conn, nullptr);
        QVERIFY(picked);
        QCOMPARE(picked->prd_id, bosch);
        QCOMPARE(picked->prd_full_name, u"Robert Bosch GmbH"_s);
        QVERIFY(picked->prd_oem);
        QVERIFY(!namesShown);
        QVERIFY(!namesOpen);
        QVERIFY(!merge);
    }

    // The producer list orders itself by a click on a title, and typing finds a name.
    void orderAndSearch()
    {
        f().Producer(u"Bosch"_s);
        f().Producer(u"Febi"_s);
        f().Producer(u"Ate"_s);
        TProducerDlg dialog(f().conn);
        QStringList names;
        QString found;
        Run(dialog, [&](TProducerDlg* d) {
            QTableView* grid = d->Grid();
            const int column = [&] {
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    if (grid->model()->headerData(c, Qt::Horizontal).toString() == u"Краткое наименование"_s)
                        return c;
                }
                return 0;
            }();
            // Twice: the second click orders the other way.
            const int x = grid->horizontalHeader()->sectionViewportPosition(column) + 5;
            QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
            QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
            for (int row = 0; row < d->Producers().RowCount(); ++row)
                names << d->Producers().Value(row, u"prd_name"_s).toString();
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, column));
            QTest::keyClicks(grid, u"fe"_s);
            found = d->Producers().Text(u"prd_name"_s);
        });
        QVERIFY2(names.indexOf(u"Febi"_s) < names.indexOf(u"Bosch"_s) && names.indexOf(u"Bosch"_s) < names.indexOf(u"Ate"_s),
                 qPrintable(names.join(u',')));
        QCOMPARE(found, u"Febi"_s);
    }
};

QTEST_MAIN(TestProducerDlg)
#include "tst_producerdlg.moc"
