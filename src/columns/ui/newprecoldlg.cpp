/*
 * Lets the operator choose a column that can hold a constant, that constant's value and, for
 * producer columns, how the producer is looked up. Nothing is written into the column until OK.
 * Fill lists the eligible columns and calls ColumnChanged, which reloads the values through
 * FillValues and shows or hides the mode row. ModeChanged and UpdateOk keep the value list and the
 * OK button in step with those choices. Each column item carries its TSelCol pointer as item data,
 * so those columns must outlive the dialog's use. EditConstant runs the whole cycle: Fill, exec,
 * then Store on acceptance.
 */
#include "columns/ui/newprecoldlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "catalogue/ui/producerdlg.h"
#include "columns/selcols.h"
#include "loading/listdata.h"
#include "widgets/dialogbuttons.h"
#include "widgets/windowplacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmar {

namespace {

TSelCol* ColumnOf(const QComboBox* combo, int index)
{
    // Fill stored the pointer as a quintptr. A negative index, meaning an empty or unselected
    // combo, yields nullptr instead of reading item data.
    return index < 0 ? nullptr : reinterpret_cast<TSelCol*>(combo->itemData(index).value<quintptr>());
}

}  // namespace

TNewPreColDlg::TNewPreColDlg(TDbConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection)
{
    setObjectName(QStringLiteral("NewPreColDlg"));
    setWindowTitle(QStringLiteral("Предустановленная колонка"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    columns_ = new QComboBox(this);
    columns_->setObjectName(QStringLiteral("cbColumn"));
    columns_->setMinimumWidth(320);
    values_ = new QComboBox(this);
    values_->setObjectName(QStringLiteral("cbValue"));
    values_->setMinimumWidth(320);
    pickBtn_ = new QPushButton(QStringLiteral("..."), this);
    pickBtn_->setObjectName(QStringLiteral("btnPick"));
    pickBtn_->setFixedWidth(pickBtn_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    // Not auto-default, so taking focus does not make the picker the dialog's default button.
    pickBtn_->setAutoDefault(false);
    modeLabel_ = new QLabel(QStringLiteral("Поиск производителя:"), this);
    modes_ = new QComboBox(this);
    modes_->setObjectName(QStringLiteral("cbOemMode"));
    // The index order matters: index 0 means a fixed value. ColumnChanged clamps the column's
    // OemMode into 0..3 to pick one of these four entries, and Store writes the index back.
    modes_->addItems({QStringLiteral("(заданное значение)"), QStringLiteral("Найти по артикулу среди ОЕМ-производителей"),
                      QStringLiteral("Найти по артикулу среди прочих производителей"),
                      QStringLiteral("Найти по артикулу среди любых производителей")});
    grid->addWidget(new QLabel(QStringLiteral("Колонка:"), this), 0, 0);
    grid->addWidget(columns_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Значение:"), this), 1, 0);
    grid->addWidget(values_, 1, 1);
    grid->addWidget(pickBtn_, 1, 2);
    grid->addWidget(modeLabel_, 2, 0);
    grid->addWidget(modes_, 2, 1, 1, 2);
    layout->addLayout(grid);

    okBtn_ = AddOkCancelRow(this, layout);
    // A fixed size constraint makes the dialog shrink or grow as the mode row is hidden or shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Fill and FillValues block these signals while rebuilding the combos and then run the
    // handlers once themselves.
    connect(columns_, &QComboBox::currentIndexChanged, this, [this] { ColumnChanged(); });
    connect(modes_, &QComboBox::currentIndexChanged, this, [this] { ModeChanged(); });
    connect(values_, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    connect(pickBtn_, &QPushButton::clicked, this, [this] { Pick(); });
}

void TNewPreColDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred after the base class has handled the show. This happens on every show,
    // not only the first.
    CentreOnScreen(this);
    values_->setFocus();
}

TSelCol* TNewPreColDlg::CurrentColumn() const
{
    return ColumnOf(columns_, columns_->currentIndex());
}

void TNewPreColDlg::Fill(TListData& loader, TSelCol* col)
{
    // Clearing and refilling would otherwise fire ColumnChanged for each item. It runs once at the
    // end instead.
    const QSignalBlocker block(columns_);
    columns_->clear();
    int selected = -1;
    for (qsizetype i = 0; i < loader.Columns.Count(); ++i) {
        TSelCol* c = loader.Columns.Item(i);
        // The value of selected is a combo position, not a loader index, which is why count() is
        // read before addItem.
        if (!c->CanBeConstant || c->Hidden)
            continue;
        if (c == col)
            selected = columns_->count();
        columns_->addItem(c->Caption, QVariant::fromValue(quintptr(c)));
    }
    // With no column given and a single candidate, that candidate is preselected. Otherwise
    // selected may stay -1, the combo shows nothing and OK stays disabled.
    if (!col && columns_->count() == 1)
        selected = 0;
    columns_->setCurrentIndex(selected);
    ColumnChanged();
}

void TNewPreColDlg::FillValues(const QString& selectId)
{
    const QSignalBlocker block(values_);
    values_->clear();
    TSelCol* col = CurrentColumn();
    if (!col)
        return;
    // When reading the choices fails, an error box is shown instead of propagating the error. The
    // value list stays empty, so UpdateOk keeps OK disabled.
    try {
        // The choices select the column's own constant; another id is selected after them.
        const TConstantChoices choices = col->FillConstantChoices(connection_);
        int selected = choices.Selected;
        for (int i = 0; i < choices.Items.size(); ++i) {
            values_->addItem(choices.Items[i].Name, choices.Items[i].Id);
            // A null selectId, as ColumnChanged passes, keeps the column's own selection. A match
            // overrides it: after picking producer 42, the item whose Id is "42" is selected.
            if (!selectId.isNull() && choices.Items[i].Id == selectId)
                selected = i;
        }
        values_->setCurrentIndex(selected);
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
    }
}

void TNewPreColDlg::ColumnChanged()
{
    FillValues(QString());
    TSelCol* col = CurrentColumn();
    const bool producer = col && col->IsProducerColumn();
    modeLabel_->setVisible(producer);
    modes_->setVisible(producer);
    {
        const QSignalBlocker block(modes_);
        // Blocked so that setting the mode from the column does not run ModeChanged, which would
        // move the value to the first item. An OemMode of 7 would be shown as mode 3.
        modes_->setCurrentIndex(producer ? std::clamp(col->OemMode, 0, 3) : 0);
    }
    // Pick checks the same two conditions again.
    pickBtn_->setEnabled(allMode_ && producer);
    values_->setEnabled(modes_->currentIndex() == 0);
    UpdateOk();
}

void TNewPreColDlg::ModeChanged()
{
    // A look-up finds the producer per row: the value is only the list's placeholder.
    if (modes_->currentIndex() != 0 && values_->count() > 0)
        values_->setCurrentIndex(0);
    values_->setEnabled(modes_->currentIndex() == 0);
    UpdateOk();
}

void TNewPreColDlg::Pick()
{
    TSelCol* col = CurrentColumn();
    if (!col || !col->IsProducerColumn() || !allMode_)
        return;
    const std::optional<TProducer> picked =
        pickProducer_ ? pickProducer_(connection_, this) : PickProducerFromDictionary(connection_, this);
    if (!picked)
        return;
    // The dictionary may have gained the producer just now: the choices are read again.
    FillValues(QString::number(picked->prd_id));
    UpdateOk();
}

void TNewPreColDlg::UpdateOk()
{
    // The mode is not checked, because a look-up mode still keeps the placeholder at index 0.
    okBtn_->setEnabled(columns_->currentIndex() >= 0 && values_->currentIndex() >= 0);
}

void TNewPreColDlg::Store()
{
    TSelCol* col = CurrentColumn();
    if (!col || values_->currentIndex() < 0)
        return;
    col->ConstantId = values_->currentData().toString();
    col->ConstantName = values_->currentText();
    col->UseConstant = true;
    // Other columns keep their OemMode unchanged.
    if (col->IsProducerColumn())
        col->OemMode = modes_->currentIndex();
}

int EditConstant(TNewPreColDlg& dialog, TListData& loader, TSelCol* col)
{
    dialog.Fill(loader, col);
    const int result = dialog.exec();
    // Store runs only when the dialog was accepted, so Cancel leaves the column untouched.
    if (result == QDialog::Accepted)
        dialog.Store();
    return result;
}

}  // namespace velmar
