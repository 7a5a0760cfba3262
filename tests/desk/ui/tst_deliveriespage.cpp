// The page " Поставки ": the provider group filter, the attachments of the current provider
// and the editing of their terms.
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/deliveriespage.h"
#include "desk/ui/deliverycommands.h"
#include "desk/ui/mainform.h"
#include "widgets/commandset.h"
#include "desktest.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmar;
using velmar::test::DeskTest;

class TestDeliveriesPage : public DeskTest {
    Q_OBJECT

    std::unique_ptr<TMainForm> form_;
    // Returned by InstallDeliveryCommands for the current form and used only while form_ exists.
    // cleanup destroys the form before TearDown.
    TDeliveriesPage* page_ = nullptr;

    void OpenForm()
    {
        // Commands are installed before Open. AccessMode is set after Open and before
        // OpenMainData, so it is already in place when the main data sets are opened. The empty
        // argument means no price picker is given; these tests never attach a list.
        form_ = std::make_unique<TMainForm>(*session_);
        page_ = InstallDeliveryCommands(*form_, {});
        form_->Open();
        session_->AccessMode = QStringLiteral("all");
        form_->OpenMainData();
    }
    TMainData& Data() { return form_->Data(); }

    QStringList Column(const TDataSet& set, const QString& field)
    {
        // Field values of every row as text, in row order, so the order of rows is part of the
        // comparison.
        QStringList values;
        for (int row = 0; row < set.RowCount(); ++row)
            values << set.Value(row, field).toString();
        return values;
    }
    QStringList Items(const QComboBox* box)
    {
        // Combo texts in index order.
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // Types into a terms field as the operator does.
    void Type(const QString& field, const QString& text)
    {
        // The field is found by object name inside the terms panel only.
        auto* edit = page_->TermsPanel()->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->selectAll();
        // Select-all and Delete empty the field first, so an empty text leaves it blank. This is
        // the "blank" row of correctPrice.
        QTest::keyClick(edit, Qt::Key_Delete);
        // Cyrillic goes one character at a time (keyClicks asserts on it).
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // A provider with three attachments, the last two of one price list, each with a markup.
    int AttachThree()
    {
        // Both lists share one data file. The loop attaches A once and B twice, so the attachments
        // in id order are A, B, B, each with the same markup and correct_price 1.5. correctPrice
        // expects that 1.5 to remain when input is refused.
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"));
        const int a = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename) VALUES (%1, 'A', 'A$')").arg(file));
        const int b = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename) VALUES (%1, 'B', 'B$')").arg(file));
        const int markup = insert(QStringLiteral("INSERT INTO markup (name) VALUES ('m')"));
        const int provider = insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('Поставщик')"));
        for (int list : {a, b, b}) {
            insert(QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id, markup_id, correct_price) "
                                  "VALUES (%1, %2, %3, 1.5)")
                       .arg(provider)
                       .arg(list)
                       .arg(markup));
        }
        return provider;
    }

private Q_SLOTS:
    // SetUpProcess runs once for the whole run; SetUp runs before each test.
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup()
    {
        // The form is destroyed before TearDown runs.
        form_.reset();
        TearDown();
    }

    // The filter offers every group of the operator, and each item shows its providers.
    void groupFilter_data()
    {
        // Filter indices: 0 shows all, 1 providers without a group, 2 "Основные", 3 "Пустая".
        // Providers are expected sorted by name, although "Гамма" is inserted first.
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("providers");
        QTest::newRow("Показать все") << 0 << QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета"),
                                                          QStringLiteral("Гамма")};
        QTest::newRow("<без группы>") << 1 << QStringList{QStringLiteral("Бета")};
        QTest::newRow("a group") << 2 << QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма")};
        QTest::newRow("an empty group") << 3 << QStringList{};
    }
    void groupFilter()
    {
        QFETCH(int, item);
        QFETCH(QStringList, providers);
        const int main = insert(QStringLiteral("INSERT INTO grp_provider (name, grp_system) VALUES ('Основные', 0)"));
        insert(QStringLiteral("INSERT INTO grp_provider (name, grp_system) VALUES ('Пустая', 0)"));
        const int system = insert(QStringLiteral("INSERT INTO grp_provider (name, grp_system) VALUES ('Система', 1)"));
        // "Служебный" belongs to a group with grp_system = 1. The expected items and rows show
        // that such a group is missing from the filter and its provider from every list, "Показать
        // все" included.
        check_.Execute(QStringLiteral("INSERT INTO provider (short_name, grpprov_id) VALUES ('Гамма', %1), ('Бета', NULL), "
                                      "('Альфа', %1), ('Служебный', %2)")
                           .arg(main)
                           .arg(system));
        OpenForm();
        QCOMPARE(Items(page_->GroupFilter()), (QStringList{QStringLiteral("Показать все"), QStringLiteral("<без группы>"),
                                                           QStringLiteral("Основные"), QStringLiteral("Пустая")}));
        page_->GroupFilter()->setCurrentIndex(item);
        QCOMPARE(Column(Data().providers, QStringLiteral("short_name")), providers);
        // The grid must show as many rows as the filtered data set holds.
        QCOMPARE(page_->ProviderGrid()->model()->rowCount(), providers.size());
        QVERIFY(page_->GroupFilter()->isEnabled());
    }

    // Clearing a term clears it for the selected attachment only (not for the other
    // attachment of the same price list) and stays on its row.
    void clearingATermKeepsTheRow()
    {
        AttachThree();
        OpenForm();
        QCOMPARE(Data().attachedPrices.RowCount(), 3);
        // Row 1 is the first of the two attachments of list B. The expected string below has only
        // that row NULL, while the other attachment of B keeps its markup.
        Data().attachedPrices.SetCurrentRow(1);
        const QString selected = Data().attachedPrices.Text(QStringLiteral("providers_prices_id"));
        page_->ClearTerm(QStringLiteral("markup_id"));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(IFNULL(markup_id, 'null') ORDER BY providers_prices_id) "
                                      "FROM providers_prices")),
                 QStringLiteral("1,null,1"));
        QCOMPARE(Data().attachedPrices.CurrentRow(), 1);
        QCOMPARE(Data().attachedPrices.Text(QStringLiteral("providers_prices_id")), selected);
        QVERIFY(Data().terms.Value(QStringLiteral("markup_id")).isNull());
        // The markup combo in the panel must be emptied too, not only the data set.
        QCOMPARE(page_->TermsPanel()->findChild<QComboBox*>(QStringLiteral("MARKUP_NAME"))->currentText(), QString());
    }

    // "Коррекция базовых цен (%)": blank stores 0, a comma or a point a number; other text
    // is refused with a box and nothing is written.
    void correctPrice_data()
    {
        // stored is what the first attachment's correct_price reads back. For the refused row it
        // stays 1.5, as AttachThree set it. "12,5" shows that a comma is accepted as the decimal
        // separator and stored with a point.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("blank") << QString() << QStringLiteral("0") << false;
        QTest::newRow("comma") << QStringLiteral("12,5") << QStringLiteral("12.5") << false;
        QTest::newRow("point") << QStringLiteral("-2.25") << QStringLiteral("-2.25") << false;
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("1.5") << true;
    }
    void correctPrice()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        AttachThree();
        OpenForm();
        Type(QStringLiteral("correct_price"), typed);
        // Boxes raised while the form opened are dropped, so the count below holds only boxes from
        // saving.
        prompts_->boxes.clear();
        page_->TermsPanel()->findChild<QPushButton*>(QStringLiteral("SaveTermsBtn"))->click();
        QCOMPARE(value(QStringLiteral("SELECT correct_price FROM providers_prices ORDER BY providers_prices_id LIMIT 1")),
                 stored);
        QCOMPARE(prompts_->boxes.size(), refused ? 1 : 0);
        if (refused) {
            QVERIFY2(prompts_->boxes.first().text.contains(QStringLiteral("Коррекция базовых цен (%)")),
                     qPrintable(prompts_->boxes.first().text));
            // A refused value leaves the terms data set in Edit, so the typed text is not lost.
            QCOMPARE(Data().terms.State(), TDataSet::TState::Edit);
        }
    }

    // Edits not saved are posted when the operator moves to another attachment; edits that
    // cannot be posted keep him on the row with a box.
    void termsPostedOnLeavingTheRow()
    {
        AttachThree();
        OpenForm();
        QTableView* grid = page_->LoadedPriceGrid();
        // These two edits are not saved with the button. Moving to row 2 must post them to the
        // first attachment.
        Type(QStringLiteral("max_days"), QStringLiteral("14"));
        Type(QStringLiteral("destination"), QStringLiteral("Москва"));
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QCOMPARE(Data().attachedPrices.CurrentRow(), 2);
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(max_days, ' ', destination) FROM providers_prices ORDER BY "
                                      "providers_prices_id LIMIT 1")),
                 QStringLiteral("14 Москва"));
        // After the move the panel shows row 2's own terms, where max_days is empty.
        QCOMPARE(page_->TermsPanel()->findChild<QLineEdit*>(QStringLiteral("max_days"))->text(), QString());

        prompts_->boxes.clear();
        // "три" is not a number of days, so posting fails. The test expects one box, both the data
        // set and the grid still on row 2, the typed text kept, and no delivery_days written on
        // any row.
        Type(QStringLiteral("delivery_days"), QStringLiteral("три"));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(prompts_->boxes.size(), 1);
        QCOMPARE(Data().attachedPrices.CurrentRow(), 2);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(page_->TermsPanel()->findChild<QLineEdit*>(QStringLiteral("delivery_days"))->text(), QStringLiteral("три"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM providers_prices WHERE delivery_days IS NOT NULL")),
                 QStringLiteral("0"));
    }

    // The terms panel works only on an attachment.
    void termsPanelNeedsAnAttachment()
    {
        // A provider with no attachment, so the attached-prices set is empty when the form opens.
        insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('Пусто')"));
        OpenForm();
        QVERIFY(!page_->TermsPanel()->isEnabled());
        // Clearing a term without an attachment must do nothing and must add no row.
        page_->ClearTerm(QStringLiteral("markup_id"));
        QCOMPARE(Data().attachedPrices.RowCount(), 0);
    }
};

QTEST_MAIN(TestDeliveriesPage)
#include "tst_deliveriespage.moc"
