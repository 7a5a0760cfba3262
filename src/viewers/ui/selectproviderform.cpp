/*
 * Implements the export-parameter picker: three read-only grids over provider, client-category and
 * stock sets plus a currency box, with OK enabled only while each of them has a current entry.
 * Pick opens the sets and fills the currencies, runs the dialog, builds a TExportChoice when
 * accepted and closes the sets on every path. While the dialog is shown, the hint label blinks
 * once a second.
 */
#include "viewers/ui/selectproviderform.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "viewers/pickerqueries.h"
#include "widgets/datasetmodel.h"
#include "widgets/windowplacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// Builds a read-only grid over set with the given selection mode: extended for providers, single
// for the other two.
QTableView* Grid(QWidget* owner, TDataSet& set, const QList<TGridColumn>& columns, const QString& name,
                 QAbstractItemView::SelectionMode mode)
{
    QTableView* view = MakeReadOnlyGrid(owner, name, set, columns);
    view->setSelectionMode(mode);
    return view;
}

const QString HintStyle = u"background-color: #FFFFE1;"_s;

}  // namespace

// The flags give a title bar with system menu, maximize and close buttons.
TfrmSelectProvider::TfrmSelectProvider(TDbConnection& connection, QString shopBase, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      connection_(connection),
      shopBase_(std::move(shopBase)),
      providerSet_(std::make_unique<TDataSet>(connection, u"provider"_s)),
      categorySet_(std::make_unique<TDataSet>(connection, u"category_client"_s)),
      stockSet_(std::make_unique<TDataSet>(connection, u"stocks"_s))
{
    setObjectName(u"frmSelectProvider"_s);
    setWindowTitle(u"Выбор параметров для экспорта прайса"_s);
    resize(760, 480);
    // Provider and category SQL are fixed; the stock SQL depends on shopBase_ and is set in Open.
    providerSet_->SetSql(ExportProvidersSql());
    categorySet_->SetSql(ExportCategoriesSql());

    providers_ = Grid(this, *providerSet_, {{u"provider_id"_s, u"ID"_s, 50}, {u"short_name"_s, u"Поставщик"_s, 200}},
                      u"ProviderGrid"_s, QAbstractItemView::ExtendedSelection);
    categories_ =
        Grid(this, *categorySet_, {{u"name"_s, u"Категория клиента"_s, 200}, {u"percent"_s, u"Процент"_s, 70}},
             u"CategoryGrid"_s, QAbstractItemView::SingleSelection);
    stocks_ = Grid(this, *stockSet_, {{u"stc_name"_s, u"Торговая точка (склад/офис)"_s, 250}}, u"StockGrid"_s,
                   QAbstractItemView::SingleSelection);
    currency_ = new QComboBox(this);
    currency_->setObjectName(u"CurrencyBox"_s);

    hint_ = new QLabel(u"Удерживайте клавишу CTRL чтобы выделить нескольких поставщиков"_s, this);
    hint_->setObjectName(u"lblHint"_s);
    hint_->setStyleSheet(HintStyle);
    hint_->setMargin(4);
    okBtn_ = new QPushButton(u"OK"_s, this);
    okBtn_->setObjectName(u"OkBtn"_s);
    okBtn_->setDefault(true);
    auto* cancelBtn = new QPushButton(u"Отменить"_s, this);
    cancelBtn->setObjectName(u"CancelBtn"_s);
    cancelBtn->setAutoDefault(false);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(u"Валюта"_s, this));
    right->addWidget(currency_);
    right->addWidget(categories_, 1);
    right->addWidget(stocks_, 1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(providers_, 1);
    lists->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint_, 1);
    bottom->addWidget(okBtn_);
    bottom->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    blink_.setInterval(1000);
    // Each tick flips the hint between its yellow background and a transparent one.
    connect(&blink_, &QTimer::timeout, this, [this] {
        hintLit_ = !hintLit_;
        hint_->setStyleSheet(hintLit_ ? HintStyle : u"background-color: transparent;"_s);
    });
    // Any row move or reload in a set, and any currency change, re-evaluates OK.
    for (TDataSet* set : {providerSet_.get(), categorySet_.get(), stockSet_.get()}) {
        connect(set, &TDataSet::CurrentChanged, this, &TfrmSelectProvider::UpdateOk);
        connect(set, &TDataSet::Reset, this, &TfrmSelectProvider::UpdateOk);
    }
    connect(currency_, &QComboBox::currentIndexChanged, this, &TfrmSelectProvider::UpdateOk);
    // currency_ is still empty (index -1) here, so OK starts disabled.
    UpdateOk();
}

TfrmSelectProvider::~TfrmSelectProvider()
{
    // The grid models go while the sets they read still exist; the unique_ptr members are
    // destroyed only after this body.
    for (QTableView* view : {providers_, categories_, stocks_})
        delete view->model();
}

// Opens the three sets and fills the currency box, each item carrying its id as data. native ends
// as the last row flagged native = 1; with none, index -1 leaves no currency chosen and OK
// disabled.
void TfrmSelectProvider::Open()
{
    providerSet_->Open();
    categorySet_->Open();
    stockSet_->SetSql(ExportStocksSql(shopBase_));
    stockSet_->Open();
    currency_->clear();
    int native = -1;
    TDbQuery currencies = connection_.Query(ExportCurrenciesSql());
    while (currencies.Next()) {
        currency_->addItem(currencies.Text(u"name"_s), currencies.Text(u"id"_s));
        if (currencies.Int(u"native"_s) == 1)
            native = currency_->count() - 1;
    }
    currency_->setCurrentIndex(native);
}

void TfrmSelectProvider::UpdateOk()
{
    okBtn_->setEnabled(currency_->currentIndex() >= 0 && categorySet_->CurrentRow() >= 0 &&
                       stockSet_->CurrentRow() >= 0 && providerSet_->CurrentRow() >= 0);
}

std::optional<TExportChoice> TfrmSelectProvider::Pick()
{
    std::optional<TExportChoice> choice;
    try {
        Open();
        UpdateOk();
        // Acceptance counts only while OK is enabled, that is with all four parts chosen.
        if (exec() == QDialog::Accepted && okBtn_->isEnabled())
            choice = Choice();
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
    }
    // The sets are closed after success, cancel and error alike.
    for (TDataSet* set : {providerSet_.get(), categorySet_.get(), stockSet_.get()})
        set->Close();
    return choice;
}

// Providers come from the selected rows in ascending row order: rows 4 and 1 selected give the ids
// of rows 1, then 4. With no selection, the current row alone is taken.
TExportChoice TfrmSelectProvider::Choice() const
{
    TExportChoice choice;
    QList<int> rows;
    for (const QModelIndex& index : providers_->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && providerSet_->CurrentRow() >= 0)
        rows << providerSet_->CurrentRow();
    for (const int row : rows)
        choice.providers << providerSet_->Value(row, u"provider_id"_s).toLongLong();
    // Category and stock are the current rows' ids as text; the currency is the id stored as item
    // data by Open.
    choice.categoryId = categorySet_->Text(u"categ_client_id"_s);
    choice.stockId = stockSet_->Text(u"stc_id"_s);
    choice.currencyId = currency_->currentData().toString();
    return choice;
}

void TfrmSelectProvider::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    // Every show starts the blink from the lit state.
    hintLit_ = true;
    hint_->setStyleSheet(HintStyle);
    blink_.start();
    providers_->setFocus();
}

void TfrmSelectProvider::hideEvent(QHideEvent* event)
{
    // Stops the timer so it does not tick while the dialog is hidden.
    blink_.stop();
    QDialog::hideEvent(event);
}

}  // namespace velmar
