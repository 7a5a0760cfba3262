// The record commands of the deliveries page and of the lists: the provider dialog with the
// shop customer, attaching and removing price lists, the discount-group rates, and the
// deletion of data files and lists from the window.
#include "automation/ui/automatizeoptionsdialog.h"
#include "base/config.h"
#include "catalogue/ui/newppgrdlg.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/automatizeparamscommand.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/deliveriespage.h"
#include "desk/ui/deliverycommands.h"
#include "desk/ui/dictionarycommands.h"
#include "dictionaries/ui/currencydlg.h"
#include "desk/ui/listeditcommands.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "desk/ui/newproviderdlg.h"
#include "loaders/ui/pricelistdatadlg.h"
#include "widgets/commandset.h"
#include "desktest.h"
#include "modal.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace velmar;
using velmar::test::DeskTest;
using velmar::test::WhenShown;

// picked_ is what the injected price picker returns for the attach caption; pickerRuns_ counts
// every call of the picker, whatever the caption.
class TestDeliveryCommands : public DeskTest {
    Q_OBJECT

    std::unique_ptr<TMainForm> form_;
    TDeliveriesPage* page_ = nullptr;
    std::optional<int> picked_;
    int pickerRuns_ = 0;

    void OpenForm()
    {
        form_ = std::make_unique<TMainForm>(*session_);
        page_ = InstallDeliveryCommands(*form_, [this](QWidget*, const QString& caption) {
            ++pickerRuns_;
            // Only the attach caption gets picked_; any other caption gets nullopt, as if nothing
            // was chosen. picked_ starts empty, so the first attach in a test picks nothing.
            return caption == QStringLiteral("Выбрать прайс для привязки к поставщику") ? picked_ : std::nullopt;
        });
        InstallListEditCommands(*form_);
        form_->Open();
        session_->AccessMode = QStringLiteral("all");
        form_->OpenMainData();
        form_->show();
        // The form is shown and made active because commands act on the grid that has the focus,
        // and focus goes only to widgets of an active window.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    TMainData& Data() { return form_->Data(); }

    // Gives the grid the focus, as the operator's click does, so the commands act on it.
    void Focus(QWidget* view, TGrid grid)
    {
        form_->ShowGrid(grid);
        view->setFocus();
        // Focus changes arrive through events, so QTRY_COMPARE keeps processing them until the
        // form reports the grid as current or its default timeout runs out.
        QTRY_COMPARE(form_->CurrentGrid(), grid);
    }
    // Answers the questions in turn; id::Ok for any further one.
    void Answer(QList<int> answers)
    {
        // The mutable lambda owns its copy of the list and takes one answer per box. With
        // Answer({id::Cancel}) the first box gets Cancel and every later one Ok.
        prompts_->answer = [answers](const auto&) mutable { return answers.isEmpty() ? id::Ok : answers.takeFirst(); };
    }
    // Puts the quoted shop database name in place of %1, so callers write "%1.table", and returns
    // the id from insert.
    int Shop(const QString& sql) { return insert(sql.arg(SqlIdentifier(db_->shopDatabase()))); }

    // A price list of one position on a text file of the test, attached to the provider.
    int AttachPrices(int provider, const QString& name)
    {
        // A semicolon-separated file with CRLF line ends: a header and one data row. The
        // pricelist's column fields name the header columns, and the list name is used as its
        // tablename too. Returns the pricelist id.
        const QString path = WriteFile(name, QStringLiteral("Код;Производитель;Цена\r\nOC90;KNECHT;10\r\n"));
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES (%1)").arg(SqlQuote(path)));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename, col_detail_code, "
                                               "col_producer, col_price_prov) VALUES (%1, %2, %2, 'Код', "
                                               "'Производитель', 'Цена')")
                                    .arg(file)
                                    .arg(SqlQuote(name)));
        insert(QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (%1, %2)").arg(provider).arg(list));
        return list;
    }
    bool OnDeliveriesPage() const
    {
        // The deliveries page counts as shown only while it is the current tab of "Pages".
        const auto* pages = form_->findChild<QTabWidget*>(QStringLiteral("Pages"));
        return pages->currentWidget() == form_->DeliveriesPage();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(SetUpProcess()); }
    void init() { SetUp(); }
    void cleanup()
    {
        form_.reset();
        TearDown();
    }

    // "Добавить" on the providers: the dialog starts in the filter's group; OK saves the
    // provider and its shop customer, the name unchanged in both databases.
    void addProvider()
    {
        // The only non-system group, which is index 2 in the filter after "Показать все" and "<без
        // группы>". A stock manager marked stm_default is put in the shop database before the
        // provider's customer is created.
        const int group = insert(QStringLiteral("INSERT INTO grp_provider (name, grp_system) VALUES ('Опт', 0)"));
        Shop(QStringLiteral("INSERT INTO %1.stock_managers (stm_default) VALUES (1)"));
        OpenForm();
        page_->GroupFilter()->setCurrentIndex(2);
        Focus(page_->ProviderGrid(), TGrid::Providers);
        // WhenShown runs the lambda once the dialog is shown. The lambda ends by clicking OK,
        // which closes the dialog and lets Run return.
        auto watch = WhenShown<TNewProviderDlg>([](TNewProviderDlg* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Новый поставщик"));
            // OK starts disabled and must be enabled once the name and the phone are filled in.
            QVERIFY(!dialog->OkBtn()->isEnabled());
            // An apostrophe and a backslash in the name check that the provider and the customer
            // both store it exactly as typed.
            dialog->findChild<QLineEdit*>(QStringLiteral("short_name"))->setText(QStringLiteral("O'Neil \\ Co"));
            dialog->findChild<QLineEdit*>(QStringLiteral("prv_phone"))->setText(QStringLiteral("123"));
            QVERIFY(dialog->OkBtn()->isEnabled());
            dialog->CurrencyBox()->setCurrentIndex(0);
            QTest::mouseClick(dialog->OkBtn(), Qt::LeftButton);
        });
        QVERIFY(form_->Commands().Run(cmd::Add));
        // A single joined row across both databases: name, group, currency, company, phone and two
        // customer ids. The group id must be the one the filter was set to.
        QCOMPARE(value(QStringLiteral("SELECT CONCAT_WS('|', p.short_name, p.grpprov_id, p.currency_id, c.company, "
                                      "c.contact_phone, c.cst_ctp_id, c.cst_stm_id) FROM provider p INNER JOIN %1.customers c "
                                      "ON c.cst_id = p.prv_cst_id")
                           .arg(SqlIdentifier(db_->shopDatabase()))),
                 QStringLiteral("O'Neil \\ Co|%1|1|O'Neil \\ Co|123|3|1").arg(group));
        QCOMPARE(Data().providers.Text(QStringLiteral("short_name")), QStringLiteral("O'Neil \\ Co"));
    }

    // "X" clears the delivery condition of the row being edited: saved with the operator's
    // other edits on OK, nothing written on "Отмена".
    void clearConditionInTheDialog_data()
    {
        // On OK the condition is NULL and the new phone is saved. On "Отмена" both stay as
        // inserted; the %1 is filled with the condition id when comparing.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK") << true << QStringLiteral("<null> 999");
        QTest::newRow("Отмена") << false << QStringLiteral("%1 111");
    }
    void clearConditionInTheDialog()
    {
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        const int condition = insert(QStringLiteral("INSERT INTO delivery_conditions (name, dlv_text) VALUES ('Самовывоз', 'со склада')"));
        insert(QStringLiteral("INSERT INTO grp_provider (name, grp_system) VALUES ('Опт', 0)"));
        insert(QStringLiteral("INSERT INTO provider (short_name, grpprov_id, dlv_id, prv_phone) VALUES ('П', 1, %1, '111')")
                   .arg(condition));
        OpenForm();
        Focus(page_->ProviderGrid(), TGrid::Providers);
        auto watch = WhenShown<TNewProviderDlg>([ok](TNewProviderDlg* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Редакция поставщика"));
            QCOMPARE(dialog->ConditionBox()->currentText(), QStringLiteral("Самовывоз"));
            QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("DLV_TEXT"))->toPlainText(), QStringLiteral("со склада"));
            dialog->findChild<QLineEdit*>(QStringLiteral("prv_phone"))->setText(QStringLiteral("999"));
            // The X button must empty the condition box inside the dialog before OK or cancel
            // decides whether anything is written.
            QTest::mouseClick(dialog->ClearConditionBtn(), Qt::LeftButton);
            QCOMPARE(dialog->ConditionBox()->currentText(), QString());
            if (ok)
                QTest::mouseClick(dialog->OkBtn(), Qt::LeftButton);
            else
                dialog->reject();
        });
        QVERIFY(form_->Commands().Run(cmd::Edit));
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(IFNULL(dlv_id, '<null>'), ' ', prv_phone) FROM provider")),
                 ok ? stored : stored.arg(condition));
    }

    // A provider named in shop documents is not deleted; one that is not goes with its customer.
    void deleteProvider()
    {
        // A shop document names the customer, so the provider is in use.
        const int customer = Shop(QStringLiteral("INSERT INTO %1.customers (company) VALUES ('c')"));
        Shop(QStringLiteral("INSERT INTO %1.documents (dcm_contractor_cst_id) VALUES (") + QString::number(customer) +
             QStringLiteral(")"));
        insert(QStringLiteral("INSERT INTO provider (short_name, prv_cst_id) VALUES ('Склад №1 ', %1)").arg(customer));
        OpenForm();
        Focus(page_->ProviderGrid(), TGrid::Providers);
        QVERIFY(form_->Commands().Run(cmd::Delete));
        // The first box is the question and the second the refusal. The name in both is shown
        // without the trailing space it was inserted with.
        QCOMPARE(prompts_->boxes.size(), 2);
        QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Вы уверены, что хотите удалить \nпоставщика \"Склад №1\"?"));
        QCOMPARE(prompts_->boxes[0].flags, mb::OkCancel | mb::IconQuestion);
        QCOMPARE(prompts_->boxes[1].text,
                 QStringLiteral("Невозможно удалить поставщика \"Склад №1\" из-за наличия связаных с ним записей по "
                                "оплате заказов и приходу товара. Операция будет прервана!"));
        QCOMPARE(prompts_->boxes[1].caption, QStringLiteral("Внимание"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM provider")), QStringLiteral("1"));

        // Once the document is gone, Delete must remove the provider and its shop customer and
        // empty the providers set.
        check_.Execute(QStringLiteral("DELETE FROM %1.documents").arg(SqlIdentifier(db_->shopDatabase())));
        QVERIFY(form_->Commands().Run(cmd::Delete));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM provider")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM %1.customers").arg(SqlIdentifier(db_->shopDatabase()))),
                 QStringLiteral("0"));
        QCOMPARE(Data().providers.RowCount(), 0);
    }

    // "Подключить прайс...": nothing picked does nothing; a list attached already is asked
    // about and "Отмена" keeps one attachment; the new attachment shows with its rates.
    void attachPriceList()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name, tablename) VALUES (%1, 'Прайс', 'A$')").arg(file));
        const int producer = insert(QStringLiteral("INSERT INTO producers (prd_name) VALUES ('MANN')"));
        check_.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (%1, 'MANN')").arg(producer));
        // This grouping row for MANN on the list is what the single discount rate below is
        // expected to come from.
        check_.Execute(QStringLiteral("INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES ('MANN', 'G1', %1)").arg(list));
        insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('П')"));
        OpenForm();
        Focus(page_->LoadedPriceGrid(), TGrid::AttachedPrices);
        // Add on the attachments grid runs the picker, which returns nothing while picked_ is
        // empty, so nothing is attached.
        QVERIFY(form_->Commands().Run(cmd::Add));
        QCOMPARE(pickerRuns_, 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM providers_prices")), QStringLiteral("0"));

        picked_ = list;
        // The list is not attached yet, so AttachPrice must attach it without asking.
        QVERIFY(form_->Commands().Run(cmd::AttachPrice));
        QVERIFY(prompts_->boxes.isEmpty());
        QCOMPARE(Data().attachedPrices.RowCount(), 1);
        QCOMPARE(Data().attachedPrices.Text(QStringLiteral("name")), QStringLiteral("Прайс"));
        QCOMPARE(Data().discountRates.RowCount(), 1);
        QCOMPARE(Data().discountRates.Text(QStringLiteral("prd_name")), QStringLiteral("MANN"));

        // The same list again: "Отмена" on the question keeps one attachment, and Ok at the next
        // Add creates a second one.
        Answer({id::Cancel});
        QVERIFY(form_->Commands().Run(cmd::Add));
        QCOMPARE(prompts_->boxes.size(), 1);
        QCOMPARE(prompts_->boxes[0].text, QStringLiteral("Вы уверены, что хотите добавить прайслист еще раз?"));
        QCOMPARE(prompts_->boxes[0].caption, QStringLiteral("Внимание! Прайс уже подключен!"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM providers_prices")), QStringLiteral("1"));
        Answer({id::Ok});
        QVERIFY(form_->Commands().Run(cmd::Add));
        QCOMPARE(Data().attachedPrices.RowCount(), 2);

        // The scheduled run of an attached list loads its price list.
        QString offered;
        {
            // Collects the text of every label of the scheduled-run dialog, then rejects it.
            auto watch = WhenShown<TfrmAutomatizeOptions>([&offered](TfrmAutomatizeOptions* dialog) {
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    offered += label->text();
                dialog->reject();
            });
            RunAutomatizeParams(*form_, [] { return QString(); });
        }
        QVERIFY2(offered.contains(QStringLiteral("Прайса ( pricelist_id=%1 )").arg(list)), qPrintable(offered));

        // Removing one takes its rates along.
        Answer({id::Yes});
        // Yes removes the current attachment. The query then checks that no rate row still points
        // to an attachment that no longer exists.
        QVERIFY(form_->Commands().Run(cmd::Delete));
        QCOMPARE(prompts_->boxes.last().text, QStringLiteral("Вы уверены, что хотите удалить \nсвязанный прайслист ?"));
        QCOMPARE(Data().attachedPrices.RowCount(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM provprodgrp_rate WHERE providers_prices_id NOT IN (SELECT "
                                      "providers_prices_id FROM providers_prices)")),
                 QStringLiteral("0"));
    }

    // "Загрузить" on a provider loads every price list attached to it, on an attachment that
    // one, without the question before each; the operator stays on the deliveries page. The
    // attachment's mapping opens where the list is registered and comes back.
    void loadAndMapFromTheDeliveriesPage()
    {
        TConfig stored;
        stored.ConfirmPriceLoad = true;  // saved without the after-load dialog
        stored.Save();
        // The producer is known: the load asks nothing about new ones.
        const int producer = insert(QStringLiteral("INSERT INTO producers (prd_name) VALUES ('KNECHT')"));
        check_.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (%1, 'KNECHT')").arg(producer));
        const int provider = insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('П')"));
        const int first = AttachPrices(provider, QStringLiteral("a.csv"));
        AttachPrices(provider, QStringLiteral("b.csv"));
        OpenForm();
        // Counts lists with a refresh date set, which the test takes as loaded.
        const QString loaded = QStringLiteral("SELECT COUNT(*) FROM pricelist WHERE refresh_date IS NOT NULL");

        Focus(page_->LoadedPriceGrid(), TGrid::AttachedPrices);
        // Locate makes the first list current, so loading the attachment must load a.csv only, and
        // the count becomes 1.
        QVERIFY(Data().attachedPrices.Locate(QStringLiteral("pricelist_id"), QString::number(first)));
        QVERIFY(form_->Commands().Run(cmd::PriceLoad));
        QVERIFY2(prompts_->boxes.isEmpty(), qPrintable(prompts_->boxes.value(0).text));
        QCOMPARE(value(loaded), QStringLiteral("1"));
        QVERIFY(OnDeliveriesPage());
        QCOMPARE(form_->CurrentGrid(), TGrid::AttachedPrices);

        // The progress window had the activation.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // A provider's lists are saved one after the other without the after-load dialog,
        // whatever the settings say.
        Config().ConfirmPriceLoad = false;
        bool asked = false;
        auto afterLoad = WhenShown<TAfterLoadDlg>([&asked](TAfterLoadDlg* dialog) {
            asked = true;
            dialog->reject();
        });
        Focus(page_->ProviderGrid(), TGrid::Providers);
        // With a provider focused, both attached lists are loaded without any box and without the
        // after-load dialog, so the count reaches 2.
        QVERIFY(form_->Commands().Run(cmd::PriceLoad));
        QVERIFY2(prompts_->boxes.isEmpty(), qPrintable(prompts_->boxes.value(0).text));
        QVERIFY(!asked);
        QCOMPARE(value(loaded), QStringLiteral("2"));
        QVERIFY(OnDeliveriesPage());

        QString title;
        {
            auto watch = WhenShown<TPricelistDataDlg>([&title](TPricelistDataDlg* dialog) {
                title = dialog->windowTitle();
                dialog->reject();
            });
            // The mapping action is looked up on the grid by object name and triggered directly.
            // After the dialog is rejected the deliveries page must still be current.
            page_->LoadedPriceGrid()->findChild<QAction*>(QStringLiteral("acnEditAttachedMapping"))->trigger();
        }
        QCOMPARE(title, QStringLiteral("Редакция прайс-листа"));
        QVERIFY(OnDeliveriesPage());
    }

    // A dictionary closed, the deliveries show its names as they are now.
    void dictionaryNamesShowAtOnce()
    {
        // The currency is renamed directly in the database after the form has loaded. Closing its
        // dictionary without any edit in it must be enough for providers and attachments to show
        // the new name.
        const int currency = insert(QStringLiteral("INSERT INTO currencies (name) VALUES ('руб')"));
        const int provider =
            insert(QStringLiteral("INSERT INTO provider (short_name, currency_id) VALUES ('П', %1)").arg(currency));
        AttachPrices(provider, QStringLiteral("a.csv"));
        check_.Execute(QStringLiteral("UPDATE providers_prices SET currency_id = %1").arg(currency));
        OpenForm();
        InstallDictionaryCommands(form_->Commands(), *session_, *form_, {});
        form_->Commands().Update();
        QCOMPARE(Data().attachedPrices.Text(QStringLiteral("CURRENCY_NAME")), QStringLiteral("руб"));
        check_.Execute(QStringLiteral("UPDATE currencies SET name = 'RUB' WHERE id = %1").arg(currency));
        auto dictionary = WhenShown<TCurrencyDlg>([](TCurrencyDlg* d) { d->reject(); });
        QVERIFY(form_->Commands().Run(cmd::Currencies));
        QCOMPARE(Data().providers.Text(QStringLiteral("CURRENCY_NAME")), QStringLiteral("RUB"));
        QCOMPARE(Data().attachedPrices.Text(QStringLiteral("CURRENCY_NAME")), QStringLiteral("RUB"));
    }

    // The discount rates: edited in their dialog (12,5 and blank are 12.5 and NULL, the row
    // stays current); three chosen rows removed at once.
    void discountRates()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Прайс')").arg(file));
        const int provider = insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('Поставщик')"));
        const int attachment = insert(
            QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (%1, %2)").arg(provider).arg(list));
        const int producer = insert(QStringLiteral("INSERT INTO producers (prd_name) VALUES ('MANN')"));
        // Four rate rows A to D with percent 0 on one attachment; row 1 is B.
        for (const char* group : {"A", "B", "C", "D"}) {
            insert(QStringLiteral("INSERT INTO provprodgrp_rate (percent, providers_prices_id, prodgrp, prd_id) VALUES "
                                  "(0, %1, '%2', %3)")
                       .arg(attachment)
                       .arg(QLatin1String(group))
                       .arg(producer));
        }
        OpenForm();
        QTableView* rates = page_->RatesGrid();
        Focus(rates, TGrid::DiscountRates);
        rates->setCurrentIndex(rates->model()->index(1, 0));
        const QString second = Data().discountRates.Text(QStringLiteral("ppgr_id"));
        auto watch = WhenShown<TNewPPGRDlg>([](TNewPPGRDlg* dialog) {
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("ProviderLabel"))->text(), QStringLiteral("Поставщик"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("GroupLabel"))->text(), QStringLiteral("B"));
            QCOMPARE(dialog->ProviderRate()->text(), QStringLiteral("0"));
            // "12,5" must read back as 12.50, and the blank client rate as NULL.
            dialog->ProviderRate()->setText(QStringLiteral("12,5"));
            dialog->ClientRate()->setText(QString());
            QTest::mouseClick(dialog->OkBtn(), Qt::LeftButton);
        });
        QVERIFY(form_->Commands().Run(cmd::Edit));
        QCOMPARE(value(QStringLiteral("SELECT CONCAT(percent, ' ', IFNULL(client_percent, 'null')) FROM provprodgrp_rate "
                                      "WHERE ppgr_id = ") +
                       second),
                 QStringLiteral("12.50 null"));
        QCOMPARE(Data().discountRates.Text(QStringLiteral("ppgr_id")), second);

        // SPACE marks a row and moves on.
        rates->setCurrentIndex(rates->model()->index(0, 0));
        // A trace of the keys: Space marks A and moves to row 1, Down goes to row 2, Space marks C
        // and moves to row 3, and the last Space marks D and stays on row 3, the last row.
        // Deleting the three marked rows leaves only B.
        rates->clearSelection();
        QTest::keyClick(rates, Qt::Key_Space);
        QTest::keyClick(rates, Qt::Key_Down);
        QTest::keyClick(rates, Qt::Key_Space);
        QTest::keyClick(rates, Qt::Key_Space);
        QCOMPARE(page_->SelectedRates().size(), 3);
        QCOMPARE(rates->currentIndex().row(), 3);
        QVERIFY(form_->Commands().Run(cmd::Delete));
        QCOMPARE(value(QStringLiteral("SELECT GROUP_CONCAT(prodgrp) FROM provprodgrp_rate")), QStringLiteral("B"));
        QCOMPARE(Data().discountRates.RowCount(), 1);
    }

    // "Удалить" on the data files: a file whose price list is attached stays, with the
    // providers named; otherwise the cascade question comes first.
    void deleteDataFile()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/p.xls')"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'Прайс')").arg(file));
        const int provider = insert(QStringLiteral("INSERT INTO provider (short_name) VALUES ('Поставщик')"));
        const int attachment = insert(
            QStringLiteral("INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (%1, %2)").arg(provider).arg(list));
        OpenForm();
        auto* tree = form_->findChild<QTreeView*>(QStringLiteral("DataFiles"));
        // The data-file tree is not one of the grids, so the form is expected to report
        // TGrid::None.
        Focus(tree, TGrid::None);
        QVERIFY(form_->Commands().Run(cmd::Delete));
        QCOMPARE(prompts_->boxes.size(), 1);
        // The refusal names each attached list with its provider, and the file stays.
        QVERIFY2(prompts_->boxes[0].text.contains(QStringLiteral("\"Прайс\" - Поставщик")), qPrintable(prompts_->boxes[0].text));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM datafile")), QStringLiteral("1"));

        check_.Execute(QStringLiteral("DELETE FROM providers_prices WHERE providers_prices_id = %1").arg(attachment));
        prompts_->boxes.clear();
        Answer({id::Yes});
        // Without an attachment, Yes answers the cascade question. The file is deleted, while the
        // pricelist row is still counted afterwards.
        QVERIFY(form_->Commands().Run(cmd::Delete));
        QVERIFY(prompts_->boxes[0].text.startsWith(QStringLiteral("Удаление файла не приведет")));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM datafile")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM pricelist")), QStringLiteral("1"));
    }
};

// QTEST_MAIN supplies main() and runs each private slot in declaration order, with init and
// cleanup around every test.
QTEST_MAIN(TestDeliveryCommands)
#include "tst_deliverycommands.moc"
