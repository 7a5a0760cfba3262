/*
 * The client categories dictionary, built on TBaseSpravDlg: one grid over category_client with
 * check columns for the two default flags, plus two tool bar actions that move a flag to the
 * current row. New rows start with both flags cleared, and edits go through a small form that
 * requires a name. Deletion is guarded against categories still used by price lists or by shop
 * customers.
 */
#include "dictionaries/ui/categoryclientdlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "widgets/datasetmodel.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

namespace velmar {

using namespace Qt::StringLiterals;

TCategoryClientDlg::TCategoryClientDlg(TDbConnection& connection, QWidget* parent)
    : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Категории клиентов"_s);
    resize(900, 420);
    set_ = new TDataSet(connection, u"qryTable1"_s, this);
    set_->SetSql(u"SELECT * FROM category_client ORDER BY name"_s);
    set_->SetKey(u"category_client"_s, u"categ_client_id"_s);
    SetMainQuery(set_, {
                           {u"name"_s, u"Наименование"_s, 200},
                           {u"percent"_s, u"Процент (%)"_s, 85},
                           {u"def"_s, u"По умолч."_s, 75, TGridColumn::TKind::Check},
                           {u"registration_def"_s, u"Назн. после рег."_s, 110, TGridColumn::TKind::Check},
                           {u"min_order_summ"_s, u"Мин.сумма заказа"_s, 120},
                           {u"debt_summ"_s, u"Макс. сумма кредита"_s, 130},
                       });
    cmDefault_ = new QAction(u"Категория по умолчанию"_s, this);
    cmDefault_->setToolTip(u"Задать Группу по умолчанию"_s);
    cmRegistrationDefault_ = new QAction(u"Категория после регистрации"_s, this);
    cmRegistrationDefault_->setToolTip(u"Назначать выбранную категорию после регистрации клиента"_s);
    QAction* closeAction = cmClose();
    // Both actions are inserted just before Закрыть, with a separator after them, so Close stays
    // last.
    ToolBar()->insertAction(closeAction, cmDefault_);
    ToolBar()->insertAction(closeAction, cmRegistrationDefault_);
    ToolBar()->insertSeparator(closeAction);
    connect(cmDefault_, &QAction::triggered, this, [this] { SetFlag(u"def"_s); });
    connect(cmRegistrationDefault_, &QAction::triggered, this, [this] { SetFlag(u"registration_def"_s); });
}

void TCategoryClientDlg::SetFlag(const QString& column)
{
    // Without a current category the shop would be left with no default at all.
    if (!set_->IsOpen() || set_->CurrentRow() < 0)
        return;
    try {
        // The flag is changed in the database first, then the set is refreshed so the check
        // columns show the flag's new single owner.
        SetCategoryFlag(Connection(), column, set_->Text(u"categ_client_id"_s));
        set_->Refresh();
    } catch (const std::exception& e) {
        // On failure the transaction has already been rolled back, so the old flags stay and only
        // the message is shown.
        ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
    }
}

void TCategoryClientDlg::UpdateActions()
{
    TBaseSpravDlg::UpdateActions();
    // The flag commands need an open set with a current row, and they are off in pick mode.
    const bool row = set_->IsOpen() && set_->CurrentRow() >= 0 && !PickMode();
    cmDefault_->setEnabled(row);
    cmRegistrationDefault_->setEnabled(row);
}

void TCategoryClientDlg::cmDelExecute()
{
    // shopBase_ is passed so that the customers check looks in the shop database.
    GuardedDelete(TDictionary::ClientCategories, u"categ_client_id"_s, shopBase_);
}

void TCategoryClientDlg::InitNewRecord(TDataSet& set)
{
    // Both flags start at 0; a new category takes a flag only through the two actions.
    set.SetValue(u"def"_s, u"0"_s);
    set.SetValue(u"registration_def"_s, u"0"_s);
}

std::unique_ptr<TNewForm> TCategoryClientDlg::CreateRecordDialog(QTableView*)
{
    return std::make_unique<TNewCategoryClientDlg>(this);
}

TNewCategoryClientDlg::TNewCategoryClientDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Категория клиентов"_s);
    QLineEdit* name = AddText(u"Наименование:"_s, u"name"_s, 255);
    AddNumber(u"Процент (%):"_s, u"percent"_s, numberfield::Decimal(u"Процент (%)"_s, 15, 2, false));
    AddNumber(u"Миним. сумма заказа"_s, u"min_order_summ"_s,
              numberfield::Decimal(u"Миним. сумма заказа"_s, 15, 3, true));
    AddNumber(u"Макс. сумма кредита"_s, u"debt_summ"_s, numberfield::Decimal(u"Макс. сумма кредита"_s, 15, 3, true));
    // OK stays disabled while the name is empty or only spaces; the call right after the connect
    // sets the initial state.
    const auto update = [this, name] { OkBtn()->setEnabled(!name->text().trimmed().isEmpty()); };
    connect(name, &QLineEdit::textChanged, this, update);
    update();
}

}  // namespace velmar
