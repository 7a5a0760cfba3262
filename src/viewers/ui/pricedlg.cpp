/*
 * Builds and drives the price viewer. It is a read-only dictionary dialog over the price_raw set,
 * with three header labels, a ten-field filter box, a vertical page tool bar beside the grid and
 * three status panels for page, position and total. Show fills the header, resets paging_ and the
 * filter, then runs the dialog. OpenTables rebuilds the set's SQL from priceListId_ and
 * paging_.offset each time the set is opened, so every page move changes paging_ first and then
 * calls Reopen. Page moves stay disabled until "Показать все" has counted the rows, and a search
 * swaps in filter SQL without touching paging_.
 */
#include "viewers/ui/pricedlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "loading/loadjob.h"
#include "widgets/datasetmodel.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// Creates an action parented to owner and adds it to owner's own actions; the object name makes it
// findable with findChild.
QAction* Command(QWidget* owner, const QString& caption, const QString& name)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    owner->addAction(action);
    return action;
}

}  // namespace

TPriceDlg::TPriceDlg(TDbConnection& connection, QWidget* parent)
    : TBaseSpravDlg(connection, parent), prices_(std::make_unique<TDataSet>(connection, u"price_raw"_s))
{
    setObjectName(u"PriceDlg"_s);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(1000, 600);

    // A viewer: nothing is added or edited here.
    for (QAction* action : {cmAdd(), cmEdit(), cmDel()}) {
        // Taken off the tool bar and also hidden, so no other widget that shows these base-class
        // actions offers them.
        ToolBar()->removeAction(action);
        action->setVisible(false);
    }
    cmClearPrices_ = Command(this, u"Очистить"_s, u"cmClearPrices"_s);
    cmShowAll_ = Command(this, u"Показать все"_s, u"cmShowAll"_s);
    // Inserting before cmClose keeps the close command last on the tool bar.
    ToolBar()->insertAction(cmClose(), cmClearPrices_);
    ToolBar()->insertAction(cmClose(), cmShowAll_);
    connect(cmClearPrices_, &QAction::triggered, this, [this] { cmClearPricesExecute(); });
    connect(cmShowAll_, &QAction::triggered, this, [this] { cmShowAllExecute(); });

    auto* head = new QHBoxLayout;
    // headNames is indexed by i over header_, so it needs one entry per header label (three).
    const char* headNames[] = {"lblName", "lblRefreshDate", "lblProvider"};
    for (std::size_t i = 0; i < header_.size(); ++i) {
        header_[i] = new QLabel(this);
        header_[i]->setObjectName(QLatin1String(headNames[i]));
        // The name label gets stretch 2 and the other two stretch 1, so the name takes half the
        // row.
        head->addWidget(header_[i], i == 0 ? 2 : 1);
    }
    QFont bold = header_[0]->font();
    bold.setBold(true);
    header_[0]->setFont(bold);
    Body()->addLayout(head);

    auto* filterBox = new QGroupBox(u"Фильтр-поиск:"_s, this);
    auto* filterGrid = new QGridLayout(filterBox);
    // Each pair is an edit's object name and its caption; the order must match Filter(), which
    // reads filters_ by index into TPriceFilter.
    const std::pair<const char*, QString> filterFields[] = {
        {"edCode", u"Код детали"_s},
        {"edProducer", u"Производитель"_s},
        {"edComment", u"Комментарий"_s},
        {"edPrice", u"Цена"_s},
        {"edAmount", u"Наличие"_s},
        {"edDiscountGroup", u"Группа скидок"_s},
        {"edPledge", u"Залоговая стоимость"_s},
        {"edMinQuantity", u"Мин. партия"_s},
        {"edManagerComment", u"Комм. менеджера"_s},
        {"edArticle", u"Артикул от Поставщика"_s},
    };
    for (std::size_t i = 0; i < filters_.size(); ++i) {
        // Five fields to a row, each field a label above its edit: index 6 gives row 6/5*2 = 2 for
        // the label, row 3 for the edit, column 6%5 = 1.
        const int row = int(i / 5) * 2;
        const int column = int(i % 5);
        auto* label = new QLabel(filterFields[i].second, filterBox);
        filters_[i] = new QLineEdit(filterBox);
        filters_[i]->setObjectName(QLatin1String(filterFields[i].first));
        label->setBuddy(filters_[i]);
        filterGrid->addWidget(label, row, column);
        filterGrid->addWidget(filters_[i], row + 1, column);
    }
    findBtn_ = new QPushButton(u"Найти"_s, filterBox);
    findBtn_->setObjectName(u"FindBtn"_s);
    auto* clearFilterBtn = new QPushButton(u"Очистить"_s, filterBox);
    clearFilterBtn->setObjectName(u"ClearFilterBtn"_s);
    // Not auto-default, so focusing this button does not make Enter clear the filter.
    clearFilterBtn->setAutoDefault(false);
    // Both buttons sit in column 5, to the right of the edit rows 1 and 3.
    filterGrid->addWidget(findBtn_, 1, 5);
    filterGrid->addWidget(clearFilterBtn, 3, 5);
    connect(findBtn_, &QPushButton::clicked, this, [this] { cmFindExecute(); });
    connect(clearFilterBtn, &QPushButton::clicked, this, [this] { cmClearFilterExecute(); });
    Body()->addWidget(filterBox);

    auto* middle = new QHBoxLayout;
    Body()->addLayout(middle, 1);
    // Each column is a price_raw field, its caption and its width; the grid this builds is then
    // moved out of Body() by the next lines.
    SetMainQuery(prices_.get(), {
                                    {u"code"_s, u"Код детали"_s, 110},
                                    {u"prd_nameW"_s, u"Производитель"_s, 110},
                                    {u"comment"_s, u"Комментарий"_s, 180},
                                    {u"price_prov"_s, u"Цена"_s, 70},
                                    {u"det_exist"_s, u"Наличие"_s, 60},
                                    {u"prodgrp"_s, u"Группа скидки"_s, 90},
                                    {u"phand"_s, u"Залоговая стоимость"_s, 70},
                                    {u"min_quantity"_s, u"Мин. партия"_s, 60},
                                    {u"term"_s, u"Срок"_s, 50},
                                    {u"manager_comment"_s, u"Комментарий менеджера"_s, 140},
                                    {u"class_name"_s, u"Класс детали"_s, 90},
                                    {u"artikul_from_provider"_s, u"Артикул поставщика"_s, 120},
                                });
    // The grid goes beside the page tool bar.
    Body()->removeWidget(Grid());
    // Stretch 1 gives the grid all the width the vertical page bar does not take.
    middle->addWidget(Grid(), 1);
    Grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu the grid's right-click menu is built from its actions, here the
    // clear command.
    Grid()->addAction(cmClearPrices_);

    auto* pages = new QToolBar(this);
    pages->setObjectName(u"PageToolBar"_s);
    pages->setOrientation(Qt::Vertical);
    pages->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmFirst_ = Command(this, u"Начало таблицы"_s, u"cmFirst"_s);
    cmPrior_ = Command(this, u"Предыдущая страница"_s, u"cmPrior"_s);
    cmNext_ = Command(this, u"Следующая страница"_s, u"cmNext"_s);
    cmLast_ = Command(this, u"Последняя страница"_s, u"cmLast"_s);
    for (QAction* action : {cmFirst_, cmPrior_, cmNext_, cmLast_})
        pages->addAction(action);
    connect(cmFirst_, &QAction::triggered, this, [this] { cmFirstExecute(); });
    connect(cmPrior_, &QAction::triggered, this, [this] { cmPriorExecute(); });
    connect(cmNext_, &QAction::triggered, this, [this] { cmNextExecute(); });
    connect(cmLast_, &QAction::triggered, this, [this] { cmLastExecute(); });
    middle->addWidget(pages);

    // Panel 0 shows the page, 1 the current row's position, 2 the total, as ShowPage, ShowPosition
    // and cmShowAllExecute write them.
    const char* panelNames[] = {"lblPage", "lblPosition", "lblTotal"};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QLatin1String(panelNames[i]));
        panels_[i]->setMinimumWidth(140);
        StatusBar()->addWidget(panels_[i]);
    }
    // Both a row move and a reload of the set refresh the position panel.
    connect(prices_.get(), &TDataSet::CurrentChanged, this, [this] { ShowPosition(); });
    connect(prices_.get(), &TDataSet::Reset, this, [this] { ShowPosition(); });
}

TPriceDlg::~TPriceDlg() = default;

// Each call readies the same dialog for a new list: header texts, commands set as for an uncounted
// list, blanked panels, a fresh paging state.
int TPriceDlg::Show(qint64 providerId, int priceListId, const TPriceHeader& header)
{
    header_[0]->setText(header.name);
    header_[1]->setText(header.refreshDate);
    header_[2]->setText(header.provider);
    cmShowAll_->setEnabled(true);
    // Page moves need a known total, so only cmShowAllExecute enables them.
    for (QAction* action : {cmFirst_, cmPrior_, cmNext_, cmLast_})
        action->setEnabled(false);
    // Page and total panels are blanked here; the position panel is left to ShowPosition.
    panels_[0]->setText(u" "_s);
    panels_[2]->setText(u" "_s);
    cmClose()->setEnabled(true);
    providerId_ = providerId;
    priceListId_ = priceListId;
    paging_ = TPricePaging();
    // The viewer is kept between lists: the last list's filter does not belong to this one.
    cmClearFilterExecute();
    setWindowTitle(StartTimeStamp() == u"00000000000000"_s ? u"Цены :: Полный список"_s
                                                             : u"Цены - только измененные позиции!"_s);
    // RunDictionary returns when the dialog closes; the offset is reset only after that.
    const int result = RunDictionary();
    paging_.offset = 0;
    return result;
}

// Called by the base class and by Reopen: the set is closed, given the page SQL for priceListId_
// at paging_.offset, and then opened by the base class with refresh passed on.
bool TPriceDlg::OpenTables(bool refresh)
{
    prices_->Close();
    prices_->SetSql(PricePageSql(priceListId_, paging_.offset));
    return TBaseSpravDlg::OpenTables(refresh);
}

void TPriceDlg::UpdateActions()
{
    TBaseSpravDlg::UpdateActions();
    // The framework's own default button belongs to its pick mode; here Enter searches.
    if (findBtn_)
        findBtn_->setDefault(true);
}

void TPriceDlg::Reopen()
{
    // The page panel is rewritten after the load; the position panel follows from the set's
    // signals connected in the constructor.
    OpenTables(false);
    ShowPage();
}

void TPriceDlg::ShowPage()
{
    panels_[0]->setText(paging_.PageText());
}

void TPriceDlg::ShowPosition()
{
    // A closed set passes -1, so PositionText never reads a row of a closed set.
    panels_[1]->setText(paging_.PositionText(prices_->IsOpen() ? prices_->CurrentRow() : -1));
}

QString TPriceDlg::StatusText(int panel) const
{
    // at() throws std::out_of_range for a panel index outside 0 to 2.
    return panels_.at(std::size_t(panel))->text();
}

void TPriceDlg::cmShowAllExecute()
{
    try {
        // The count comes first: on failure the error is shown and paging stays disabled with the
        // panels as they were. A query returning no row counts as 0.
        TDbQuery count = Connection().Query(PriceCountSql(priceListId_));
        paging_.total = count.Next() ? count.Int(u"cnt"_s) : 0;
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
        return;
    }
    panels_[2]->setText(paging_.TotalText());
    // All of the list from its first page, whatever a search showed before.
    cmClearFilterExecute();
    // First and then Reopen load page one now that paging_ knows the total.
    paging_.First();
    Reopen();
    for (QAction* action : {cmFirst_, cmPrior_, cmNext_, cmLast_})
        action->setEnabled(true);
    // One count per list: Show enables the command again for the next list.
    cmShowAll_->setEnabled(false);
}

void TPriceDlg::cmFirstExecute()
{
    paging_.First();
    Reopen();
}

void TPriceDlg::cmPriorExecute()
{
    paging_.Prior();
    Reopen();
}

void TPriceDlg::cmNextExecute()
{
    paging_.Next();
    Reopen();
}

void TPriceDlg::cmLastExecute()
{
    paging_.Last();
    Reopen();
}

TPriceFilter TPriceDlg::Filter() const
{
    // Field order follows filters_, which follows filterFields in the constructor.
    return {filters_[0]->text(), filters_[1]->text(), filters_[2]->text(), filters_[3]->text(),
            filters_[4]->text(), filters_[5]->text(), filters_[6]->text(), filters_[7]->text(),
            filters_[8]->text(), filters_[9]->text()};
}

void TPriceDlg::cmFindExecute()
{
    // Runs the filter over the whole list at offset 0 and leaves paging_ as it is. If setting the
    // SQL or opening fails, the set stays closed after the error box. A later page move goes back
    // to the page SQL.
    prices_->Close();
    try {
        // A search shows its matches from the first on, whatever page was shown.
        prices_->SetSql(PriceFilterSql(priceListId_, Filter(), 0));
        prices_->Open();
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка поиска"_s, ErrorText(e));
    }
    // Runs on success and failure alike, so the commands match the set's new state.
    UpdateActions();
}

void TPriceDlg::cmClearFilterExecute()
{
    // Only empties the edits; the rows shown stay until the next search or page load.
    for (QLineEdit* edit : filters_)
        edit->clear();
}

void TPriceDlg::cmClearPricesExecute()
{
    // No is the default button, and any answer but Yes leaves the rows untouched.
    if (OperatorPrompts().MessageBox(u"Удалить все позиции прайс-листа «"_s + header_[0]->text() + u"»?"_s,
                                     u"Внимание"_s, mb::YesNo | mb::IconQuestion | mb::DefButton2, 0) != id::Yes)
        return;
    try {
        Connection().Execute(PriceClearSql(priceListId_));
        // Reloads the current page so the grid shows the emptied list before the message.
        OpenTables(false);
        ShowErrorBox(u"Сообщение"_s, u"Строки удалены."_s, false, ErrorIcon::Warning);
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, u"Не могу очистить цены!\n\nОШИБКА: "_s + ErrorText(e));
    }
}

}  // namespace velmar
