// The six small dictionaries on the private server: their lists and record dialogs, the
// currency rounding, the guarded deletes, the client categories' defaults and amounts.
#include "../dictfixture.h"
#include "db/dataset.h"
#include "dictionaries/ui/categoryclientdlg.h"
#include "dictionaries/ui/currencydlg.h"
#include "dictionaries/ui/dlvconddlg.h"
#include "dictionaries/ui/groupgoodsdlg.h"
#include "dictionaries/ui/grpproviderdlg.h"
#include "dictionaries/ui/markupdlg.h"
#include "widgets/datasetmodel.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DictFixture;
using velmar::test::RecordingPrompts;
using velmar::test::WhenShown;

namespace {

// Clears the edit, then delivers the text one character at a time as key clicks with no key code.
// The input goes through the edit's own key handling, as typed input would, instead of being set
// directly with setText.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Collects the horizontal header display text of every model column, left to right. A model with
// zero columns gives an empty list.
QStringList Titles(const QTableView* grid)
{
    QStringList titles;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        titles << grid->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

// Reads the display text of a model index. A row or column out of range gives an invalid index,
// whose data converts to an empty string, so a missing cell reads as "".
QString Cell(const QTableView* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

// The labels of a record dialog's rows, in order.
QStringList Labels(QWidget* form)
{
    // findChildren searches recursively, so every QLabel under the form is collected. Any extra
    // label, not only the row labels, would change the list the tests compare.
    QStringList labels;
    for (QLabel* label : form->findChildren<QLabel*>())
        labels << label->text();
    return labels;
}

}  // namespace

// The fixture is built once for the whole class, and init resets its data before each test
// function. Message boxes raised by the dialogs are recorded in prompts_ so the tests can assert
// on them.
class TestDictionaryDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<DictFixture> f_;
    // boxes holds the message boxes shown and answers is also emptied before each test, so every
    // test sees only what it caused itself.
    RecordingPrompts prompts_;
    // Valid only between initTestCase and cleanupTestCase, while f_ holds a fixture.
    DictFixture& f() { return *f_; }

    // Maps a data row's kind string to a dialog on the fixture connection. Any string that matches
    // no branch, "provider groups" included, falls through to TGrpProviderDlg.
    std::unique_ptr<TBaseSpravDlg> Make(const QString& kind)
    {
        if (kind == u"currencies")
            return std::make_unique<TCurrencyDlg>(f().conn);
        if (kind == u"markups")
            return std::make_unique<TMarkupDlg>(f().conn);
        if (kind == u"goods groups")
            return std::make_unique<TGroupGoodsDlg>(f().conn);
        if (kind == u"delivery")
            return std::make_unique<TDlvCondDlg>(f().conn);
        if (kind == u"categories") {
            // Only the category dialog is given the shop database name. Its guarded-delete row
            // places the using record in that database's customers table.
            auto dialog = std::make_unique<TCategoryClientDlg>(f().conn);
            dialog->SetShopBase(f().db.shopDatabase());
            return dialog;
        }
        return std::make_unique<TGrpProviderDlg>(f().conn);
    }

    // Runs the dictionary, acts on it, closes it.
    void Run(TBaseSpravDlg& dialog, const std::function<void(TBaseSpravDlg*)>& act)
    {
        // The watch is created before RunDictionary and held in a named local, so it lives for the
        // whole call and hands the shown dictionary to act.
        const auto watch = WhenShown<TBaseSpravDlg>([&](TBaseSpravDlg* d) { act(d); });
        dialog.RunDictionary();
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DictFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        // Resetting the data and both prompt lists keeps one test's rows and answers from leaking
        // into the next.
        f().Reset();
        prompts_.boxes.clear();
        prompts_.answers.clear();
    }

    // Each row gives the list caption, the grid column titles, the record dialog caption and its
    // label texts, all compared exactly. The goods-groups row expects the same record caption as
    // markups.
    void listsAndRecordDialogs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("recordCaption");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("currencies") << u"currencies"_s << u"Валюты"_s
                                    << QStringList{u"Наименование"_s, u"Позиция"_s, u"По умолчанию"_s, u"Значок"_s,
                                                   u"Округление"_s, u"Представление валюты"_s}
                                    << u"Редакция валюты"_s
                                    << QStringList{u"Наименование:"_s, u"Позиция:"_s, u"Обозначение"_s, u"Округление"_s};
        QTest::newRow("markups") << u"markups"_s << u"Наценки"_s
                                 << QStringList{u"Наименование"_s, u"Процент (%)"_s} << u"Редакция наценки"_s
                                 << QStringList{u"Наименование:"_s, u"Процент (%):"_s};
        QTest::newRow("goods groups") << u"goods groups"_s << u"Группы товаров"_s
                                      << QStringList{u"Наименование"_s, u"Процент (%)"_s} << u"Редакция наценки"_s
                                      << QStringList{u"Наименование:"_s, u"Процент (%):"_s};
        QTest::newRow("delivery") << u"delivery"_s << u"Условия поставки"_s
                                  << QStringList{u"Наименование"_s, u"Цена за вес"_s} << u"Условие поставки"_s
                                  << QStringList{u"Наименование:"_s, u"Формулировка условия:"_s, u"Цена за вес:"_s};
        QTest::newRow("categories") << u"categories"_s << u"Категории клиентов"_s
                                    << QStringList{u"Наименование"_s, u"Процент (%)"_s, u"По умолч."_s,
                                                   u"Назн. после рег."_s, u"Мин.сумма заказа"_s, u"Макс. сумма кредита"_s}
                                    << u"Категория клиентов"_s
                                    << QStringList{u"Наименование:"_s, u"Процент (%):"_s, u"Миним. сумма заказа"_s,
                                                   u"Макс. сумма кредита"_s};
        QTest::newRow("provider groups") << u"provider groups"_s << u"Группы поставщиков"_s
                                         << QStringList{u"Наименование"_s} << u"Группы поставщиков"_s
                                         << QStringList{u"Наименование:"_s};
    }
    // Caption and headers are checked before the dictionary runs. Add then opens the record form,
    // which is read and rejected, so nothing is saved and no message box is expected.
    void listsAndRecordDialogs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QStringList, titles);
        QFETCH(QString, recordCaption);
        QFETCH(QStringList, labels);
        auto dialog = Make(kind);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(Titles(dialog->Grid()), titles);
        QString shownCaption;
        QStringList shownLabels;
        Run(*dialog, [&](TBaseSpravDlg* d) {
            // This inner watch exists only while act runs: after the dictionary is shown and
            // before Add is triggered.
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                shownCaption = form->windowTitle();
                shownLabels = Labels(form);
                form->reject();
            });
            d->cmAdd()->trigger();
        });
        QCOMPARE(shownCaption, recordCaption);
        QCOMPARE(shownLabels, labels);
        QVERIFY(prompts_.boxes.isEmpty());
    }

    // The list shows the rounding's text and the preview; the record dialog starts on the
    // row's step (any other step: "произвольно" with the step in the extra field) and
    // stores the list's step, or the typed one.
    void currencyRounding_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("listText");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("chosen");   // the index the operator chooses
        QTest::addColumn<QString>("typed");  // into the extra field
        QTest::addColumn<QString>("saved");   // round_price after OK; "!" refused
        // Traced through the test, "7 is custom" inserts 7. The list shows "произвольно", and the
        // form opens on index 9 with the extra field visible holding "7". Typing 7 there saves 7.
        QTest::newRow("7 is custom") << 7 << u"произвольно"_s << 9 << 9 << u"7"_s << u"7"_s;
        // Leaving index 9 for index 3 with nothing typed stores 10, the step the list gives that
        // index.
        QTest::newRow("custom to fixed") << 7 << u"произвольно"_s << 9 << 3 << u""_s << u"10"_s;
        QTest::newRow("fixed to custom") << 100 << u"до 10 руб/$/евр"_s << 5 << 9 << u"30"_s << u"30"_s;
        // "2,5" and "40000" are both refused. OK leaves the form open and round_price keeps the
        // stored 0.
        QTest::newRow("custom not whole") << 0 << u"без округления"_s << 0 << 9 << u"2,5"_s << u"!"_s;
        QTest::newRow("custom too large") << 0 << u"без округления"_s << 0 << 9 << u"40000"_s << u"!"_s;
    }
    void currencyRounding()
    {
        // Fetched in the column order declared by currencyRounding_data.
        QFETCH(int, stored);
        QFETCH(QString, listText);
        QFETCH(int, index);
        QFETCH(int, chosen);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // Exactly one currency exists after the insert, so grid row 0 and the bare SELECT of
        // round_price both refer to it.
        f().conn.Execute(u"INSERT INTO currencies (name, position, html_sign, round_price) VALUES ('EUR', 1, '&euro;', %1)"_s
                             .arg(stored));
        TCurrencyDlg dialog(f().conn);
        QString rowText;
        // The initial values differ from the expected ones wherever the form never appears, so a
        // form that was not shown fails the comparisons.
        int shownIndex = -1;
        bool extraShown = false;
        QString extraText;
        bool extraShownAfter = false;
        bool keptOpen = false;
        Run(dialog, [&](TBaseSpravDlg* d) {
            // Column 4 is the list's rounding text column ("Округление").
            rowText = Cell(d->Grid(), 0, 4);
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                auto* rounding = form->findChild<QComboBox*>(u"rounding"_s);
                auto* extra = form->findChild<QLineEdit*>(u"round_price"_s);
                shownIndex = rounding->currentIndex();
                extraShown = extra->isVisible();
                extraText = extra->text();
                // setCurrentIndex emits the combo's change signal. extraShownAfter then records
                // whether the form toggled the extra field for the chosen index.
                rounding->setCurrentIndex(chosen);
                extraShownAfter = extra->isVisible();
                // Only the custom index takes typed input. Fixed indices must save the list's own
                // step.
                if (chosen == 9)
                    Type(extra, typed);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
                // If the form is still visible after OK, the input was refused.
                keptOpen = form->isVisible();
            });
            d->cmEdit()->trigger();
        });
        QCOMPARE(rowText, listText);
        QCOMPARE(shownIndex, index);
        // The extra field must be visible only when the row opened on index 9, and then it must
        // hold the stored number.
        QCOMPARE(extraShown, index == 9);
        if (index == 9)
            QCOMPARE(extraText, QString::number(stored));
        QCOMPARE(extraShownAfter, chosen == 9);
        QCOMPARE(keptOpen, saved == u"!"_s);
        // On refusal the database must still hold the original value.
        QCOMPARE(f().Value(u"SELECT round_price FROM currencies"_s), saved == u"!"_s ? QString::number(stored) : saved);
    }

    // The preview shows the euro's sign; a new currency starts on the left, not the default.
    void currencyPreviewAndNewRow()
    {
        // EUR has position 1 and RUB position 0. The expected cells read these as "Справа" and
        // "Слева": a 0 is shown as left.
        f().conn.Execute(u"INSERT INTO currencies (name, position, html_sign, round_price, native) VALUES "
                         u"('EUR', 1, '&euro;', 0, 0), ('RUB', 0, 'р.', 7, 1)"_s);
        TCurrencyDlg dialog(f().conn);
        QStringList cells;
        bool okWithoutName = true;
        Run(dialog, [&](TBaseSpravDlg* d) {
            for (int row = 0; row < 2; ++row) {
                // Column 2, the default flag, is skipped. The remaining columns are name,
                // position, sign, rounding and preview.
                for (int column : {0, 1, 3, 4, 5})
                    cells << Cell(d->Grid(), row, column);
            }
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                // With the name still empty, OK must be disabled.
                okWithoutName = form->OkBtn()->isEnabled();
                Type(form->findChild<QLineEdit*>(u"name"_s), u"Доллар"_s);
                // The sign is an editable combo, so the sign is set as edit text, not by choosing
                // an item.
                form->findChild<QComboBox*>(u"html_sign"_s)->setEditText(u"$"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            d->cmAdd()->trigger();
        });
        QCOMPARE(cells, (QStringList{u"EUR"_s, u"Справа"_s, u"&euro;"_s, u"без округления"_s, u"10,89 €"_s, u"RUB"_s,
                                     u"Слева"_s, u"р."_s, u"произвольно"_s, u"р. -?-"_s}));
        QVERIFY(!okWithoutName);
        // The expected "0|0|$|0" shows a new currency saved with position 0 (left), not native,
        // and no rounding.
        QCOMPARE(f().Value(u"SELECT CONCAT_WS('|', position, native, html_sign, round_price) FROM currencies WHERE name = "
                           u"'Доллар'"_s),
                 u"0|0|$|0"_s);
    }

    // A row in use is refused with the dictionary's text, before any question.
    void guardedDeletes_data()
    {
        // Each row inserts one dictionary record into a freshly reset table, then a record in
        // another table that refers to id 1, and gives the exact refusal text.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("markups") << u"markups"_s << u"INSERT INTO markup (name) VALUES ('m')"_s
                                 << u"INSERT INTO providers_prices (markup_id) VALUES (1)"_s
                                 << u"Невозможно удалить выбранную наценку, т.к. существуют прайс-листы, использующие ее."_s;
        QTest::newRow("goods groups") << u"goods groups"_s << u"INSERT INTO group_goods (name) VALUES ('g')"_s
                                      << u"INSERT INTO providers_prices (gg_id) VALUES (1)"_s
                                      << u"Невозможно удалить выбранную группу товара, т.к. существуют прайс-листы, "
                                         u"использующие ее."_s;
        QTest::newRow("delivery") << u"delivery"_s << u"INSERT INTO delivery_conditions (name) VALUES ('d')"_s
                                  << u"INSERT INTO providers_prices (dlv_id) VALUES (1)"_s
                                  << u"Невозможно удалить выбранные условия поставки, т.к. существуют прайс-листы, "
                                     u"использующие их."_s;
        // The "%1" in this row's user statement stands for the shop database name and is filled in
        // by guardedDeletes.
        QTest::newRow("categories") << u"categories"_s << u"INSERT INTO category_client (name) VALUES ('c')"_s
                                    << u"INSERT INTO `%1`.customers (cst_category_id) VALUES (1)"_s
                                    << u"В системе имеются клиенты, имеющие данную категорию. Удаление категории "
                                       u"заблокировано в целях сохранности данных."_s;
        QTest::newRow("provider groups") << u"provider groups"_s << u"INSERT INTO grp_provider (name) VALUES ('p')"_s
                                         << u"INSERT INTO provider (grpprov_id) VALUES (1)"_s
                                         << u"Невозможно удалить группу, в которой состоит хотябы один поставщик."_s;
    }
    // Del is triggered on the only row. Exactly one box must follow, carrying the refusal text and
    // a caption starting "Ошибка! ", and the row must survive.
    void guardedDeletes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, row);
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        f().conn.Execute(row);
        // The database name is substituted only into statements that carry the placeholder.
        f().conn.Execute(user.contains(u"%1"_s) ? user.arg(f().db.shopDatabase()) : user);
        auto dialog = Make(kind);
        Run(*dialog, [&](TBaseSpravDlg* d) { d->cmDel()->trigger(); });
        QCOMPARE(prompts_.boxes.size(), 1);
        QCOMPARE(prompts_.boxes.first().text, refusal);
        QVERIFY(prompts_.boxes.first().caption.startsWith(u"Ошибка! "_s));
        // The table name is the third space-separated word of the row statement. For example,
        // "INSERT INTO markup (name) …" gives "markup".
        QCOMPARE(f().Value(u"SELECT COUNT(*) FROM "_s + row.section(u' ', 2, 2)), u"1"_s);
    }

    // The two default buttons: off on an empty list; each moves its flag to the current
    // category alone.
    void categoryDefaults()
    {
        // Both flags start true, so the test fails if act never runs and never reads the buttons.
        bool emptyDefault = true;
        bool emptyRegistration = true;
        {
            // The scope destroys the empty dialog before any rows are inserted.
            TCategoryClientDlg empty(f().conn);
            Run(empty, [&](TBaseSpravDlg*) {
                emptyDefault = empty.cmDefault()->isEnabled();
                emptyRegistration = empty.cmRegistrationDefault()->isEnabled();
            });
        }
        QVERIFY(!emptyDefault);
        QVERIFY(!emptyRegistration);
        // Опт holds both flags and Розница holds neither, so any moved flag shows up in the final
        // state.
        f().conn.Execute(u"INSERT INTO category_client (name, def, registration_def) VALUES ('Опт', 1, 1), ('Розница', 0, 0)"_s);
        TCategoryClientDlg dialog(f().conn);
        Run(dialog, [&](TBaseSpravDlg* d) {
            // Locate makes Розница the current row, which is the row the default button acts on.
            QVERIFY(d->MainQuery()->Locate(u"name"_s, u"Розница"_s));
            dialog.cmDefault()->trigger();
            // The trigger must leave Розница as the current row.
            QCOMPARE(d->MainQuery()->Text(u"name"_s), u"Розница"_s);
            QCOMPARE(Cell(d->Grid(), 1, 2), QString());
        });
        // "Опт01|Розница10" shows that only def moved to Розница, while registration_def stayed on
        // Опт.
        QCOMPARE(f().Column(u"SELECT CONCAT(name, def, registration_def) FROM category_client ORDER BY name"_s),
                 u"Опт01|Розница10"_s);
        QVERIFY(prompts_.boxes.isEmpty());
    }

    // Empty amounts of a category stay NULL; an empty weight price is 0; a new provider
    // group is never a system one.
    void emptyValues()
    {
        // The form must refuse a name made only of spaces. It must also store "3,5", typed with a
        // comma, as 3.50 and leave the empty amount fields NULL.
        TCategoryClientDlg categories(f().conn);
        Run(categories, [&](TBaseSpravDlg* d) {
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                QVERIFY(!form->OkBtn()->isEnabled());
                Type(form->findChild<QLineEdit*>(u"name"_s), u"  "_s);
                QVERIFY(!form->OkBtn()->isEnabled());
                Type(form->findChild<QLineEdit*>(u"name"_s), u"VIP"_s);
                Type(form->findChild<QLineEdit*>(u"percent"_s), u"3,5"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            d->cmAdd()->trigger();
        });
        // IFNULL maps NULL to the word "null", telling it apart from an empty string or 0.
        QCOMPARE(f().Value(u"SELECT CONCAT_WS('|', name, percent, def, registration_def, IFNULL(debt_summ, 'null'), "
                           u"IFNULL(min_order_summ, 'null')) FROM category_client"_s),
                 u"VIP|3.50|0|0|null|null"_s);

        TDlvCondDlg delivery(f().conn);
        QString shownText;
        Run(delivery, [&](TBaseSpravDlg* d) {
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                Type(form->findChild<QLineEdit*>(u"name"_s), u"Курьер"_s);
                form->findChild<QPlainTextEdit*>(u"dlv_text"_s)->setPlainText(u"До двери"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            d->cmAdd()->trigger();
            // The text box is read right after the add, so it must already show the new record's
            // dlv_text.
            shownText = delivery.TextBox()->toPlainText();
        });
        // The weight price field was left empty, so it is stored as 0.0000.
        QCOMPARE(f().Value(u"SELECT CONCAT_WS('|', name, dlv_text, dlv_weight_tax) FROM delivery_conditions"_s),
                 u"Курьер|До двери|0.0000"_s);
        QCOMPARE(shownText, u"До двери"_s);
        // WeightPriceText drops trailing zeros and uses the current locale's decimal point.
        // "12.5000" becomes 12, the point, then 5, and "3.0000" becomes just "3".
        QCOMPARE(WeightPriceText(u"12.5000"_s), u"12"_s + QLocale().decimalPoint() + u"5"_s);
        QCOMPARE(WeightPriceText(u"3.0000"_s), u"3"_s);

        TGrpProviderDlg groups(f().conn);
        Run(groups, [&](TBaseSpravDlg* d) {
            const auto watch = WhenShown<TNewForm>([&](TNewForm* form) {
                // The apostrophe in the name must reach the database unchanged. grp_system must be
                // 0.
                Type(form->findChild<QLineEdit*>(u"name"_s), u"Д'Артаньян"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            d->cmAdd()->trigger();
        });
        QCOMPARE(f().Value(u"SELECT CONCAT(name, '|', grp_system) FROM grp_provider"_s), u"Д'Артаньян|0"_s);
        // On failure, the first box's text is printed. value(0) returns an empty entry when there
        // are no boxes.
        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.boxes.value(0).text));
    }
};

// Supplies main. The .moc include that follows is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestDictionaryDialogs)
#include "tst_dictionarydialogs.moc"
