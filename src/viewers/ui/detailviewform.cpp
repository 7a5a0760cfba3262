/*
 * A modal dialog that pages through parts in a read-only grid, filtered by producer and part code.
 * Show fills the producer field and runs the filter, and ApplyFilter hands both texts to pager_.
 * Each page command moves pager_ and calls LoadPage, which lets pager_ run its SQL through parts_
 * and then updates the last-page button and the page label from pager_. parts_ stays open while
 * the dialog is up and is closed when exec returns.
 */
#include "viewers/ui/detailviewform.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "widgets/datasetmodel.h"
#include "widgets/windowplacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

std::function<QString(const QVariant&)> Decimals(int places)
{
    // Weight and volume show with fixed decimals: "1.5" at 3 places gives "1.500". NULL shows as
    // empty, and a text that is no number shows as it came.
    return [places](const QVariant& value) {
        if (value.isNull())
            return QString();
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        return ok ? QString::number(number, 'f', places) : value.toString();
    };
}

QPushButton* Button(QWidget* owner, const QString& text, const QString& name)
{
    auto* button = new QPushButton(text, owner);
    button->setObjectName(name);
    // Without autoDefault, the paging and Ok buttons never take Enter, which stays with the filter
    // button set as the default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TDetailViewForm::TDetailViewForm(TDbConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection), parts_(std::make_unique<TDataSet>(connection, u"detail"_s))
{
    setObjectName(u"DetailViewForm"_s);
    setWindowTitle(u"Детали"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 560);

    producerEdit_ = new QLineEdit(this);
    producerEdit_->setObjectName(u"producerEdit"_s);
    codeEdit_ = new QLineEdit(this);
    codeEdit_->setObjectName(u"codeEdit"_s);
    auto* filterBtn = new QPushButton(u"Отфильтровать"_s, this);
    filterBtn->setObjectName(u"FilterBtn"_s);
    filterBtn->setDefault(true);
    connect(filterBtn, &QPushButton::clicked, this, &TDetailViewForm::ApplyFilter);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(u"Производитель"_s, this));
    filter->addWidget(producerEdit_, 1);
    filter->addWidget(new QLabel(u"Код детали"_s, this));
    filter->addWidget(codeEdit_, 1);
    filter->addWidget(filterBtn);

    const QList<TGridColumn> columns{
        {u"producer"_s, u"Производитель"_s, 130},
        {u"name"_s, u"Наименование"_s, 220},
        {u"code"_s, u"Код детали"_s, 120},
        {u"weight"_s, u"Вес"_s, 80, TGridColumn::TKind::Text, Decimals(2)},
        {u"volume"_s, u"Объем"_s, 80, TGridColumn::TKind::Text, Decimals(3)},
        {u"univers"_s, u"Признак универсальности"_s, 150},
    };
    grid_ = MakeReadOnlyGrid(this, u"Grid"_s, *parts_, columns);

    auto* firstBtn = Button(this, u"|<"_s, u"FirstBtn"_s);
    auto* priorBtn = Button(this, u"<<"_s, u"PriorBtn"_s);
    auto* nextBtn = Button(this, u">>"_s, u"NextBtn"_s);
    lastBtn_ = Button(this, u">|"_s, u"LastBtn"_s);
    auto* okBtn = Button(this, u"Ok"_s, u"OkBtn"_s);
    pagesLabel_ = new QLabel(this);
    pagesLabel_->setObjectName(u"pagesLabel"_s);
    pagesLabel_->setMinimumWidth(60);
    pagesLabel_->setAlignment(Qt::AlignCenter);
    connect(firstBtn, &QPushButton::clicked, this, &TDetailViewForm::cmFirstExecute);
    connect(priorBtn, &QPushButton::clicked, this, &TDetailViewForm::cmPriorExecute);
    connect(nextBtn, &QPushButton::clicked, this, &TDetailViewForm::cmNextExecute);
    connect(lastBtn_, &QPushButton::clicked, this, &TDetailViewForm::cmLastExecute);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(firstBtn);
    bottom->addWidget(priorBtn);
    bottom->addWidget(pagesLabel_);
    bottom->addWidget(nextBtn);
    bottom->addWidget(lastBtn_);
    bottom->addStretch(1);
    bottom->addWidget(okBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
}

TDetailViewForm::~TDetailViewForm()
{
    // The grid's model reads parts_, which is destroyed after this body runs, so the model goes
    // first.
    delete grid_->model();
}

int TDetailViewForm::Show(const QString& producerName)
{
    producerEdit_->setText(producerName);
    // The last-page button stays off until a load reports through LastKnown.
    lastBtn_->setEnabled(false);
    ApplyFilter();
    const int result = exec();
    parts_->Close();
    return result;
}

void TDetailViewForm::ApplyFilter()
{
    pager_.SetFilter(producerEdit_->text(), codeEdit_->text());
    LoadPage();
}

void TDetailViewForm::LoadPage()
{
    try {
        // The callback reopens parts_ on each SQL text that pager_ passes it, and returns whether
        // that page has any rows.
        pager_.Load([this](const QString& sql) {
            parts_->Close();
            parts_->SetSql(sql);
            parts_->Open();
            return !parts_->IsEmpty();
        });
    } catch (const std::exception& e) {
        // A failed load only shows the error; the button and the label below are still refreshed
        // from pager_.
        ShowErrorBox(u"Ошибка! "_s, u"Не могу открыть таблицу!\n\n"_s + ErrorText(e));
    }
    lastBtn_->setEnabled(pager_.LastKnown());
    pagesLabel_->setText(pager_.PageText());
}

void TDetailViewForm::cmFirstExecute()
{
    pager_.First();
    LoadPage();
}

void TDetailViewForm::cmPriorExecute()
{
    pager_.Prior();
    LoadPage();
}

void TDetailViewForm::cmNextExecute()
{
    pager_.Next();
    LoadPage();
}

void TDetailViewForm::cmLastExecute()
{
    pager_.Last();
    LoadPage();
}

void TDetailViewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on every show, after the base class has handled the event.
    CentreOnScreen(this);
}

}  // namespace velmar
