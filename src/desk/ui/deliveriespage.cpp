/*
 * Builds the deliveries page of the main window. On the left is a provider list with a group
 * filter. On the right, a tab holds the attached price lists above two tabs: one edits the
 * delivery terms and one lists the discount rates by producer group. Every widget works through
 * the data sets of the window's TMainData. LoadTerms fills the terms panel whenever the terms
 * set's current row changes or a look-up source is reset. Each edit writes straight into the
 * current terms row unless loading_ is set, and loading_ is raised around every fill done by the
 * program. The look-ups, text edits and rating boxes are kept in lookups_, edits_ and ratings_, so
 * LoadTerms and FillLookup can walk them generically. Saving posts the terms and commits the
 * connection.
 */
#include "desk/ui/deliveriespage.h"

#include "base/operatorprompts.h"
#include "catalogue/deliveryterms.h"
#include "db/dbsession.h"
#include "db/priceuploadrights.h"
#include "desk/maindata.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "dictionaries/ui/dlvconddlg.h"
#include "widgets/commandset.h"
#include "widgets/datasetmodel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmar {

namespace {

const QString ResetHint = QStringLiteral("Скинуть выбранное значение");

// The discount rates: SPACE marks a row and moves on, the arrows and page keys move by one
// row, HOME and END to the ends; the grid keeps every key but TAB. Leaving it drops the marks
// (a context menu does not count as leaving).
class TRatesView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // Keys are handled by hand so that only SPACE changes the marks. Moving the current index uses
    // NoUpdate, which leaves the selection as it is.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Both values are taken before any move. With no model, rows is 0; with no current index,
        // row is -1. So Down from nowhere goes to moveTo(0), and Up goes to moveTo(-2), which
        // clamps to row 0.
        const int rows = model() ? model()->rowCount() : 0;
        const int row = currentIndex().isValid() ? currentIndex().row() : -1;
        // moveTo clamps the target into 0..rows-1. On an empty model it does nothing, which also
        // keeps qBound from getting a maximum below its minimum.
        const auto moveTo = [this, rows](int target) {
            if (rows == 0)
                return;
            target = qBound(0, target, rows - 1);
            selectionModel()->setCurrentIndex(model()->index(target, 0), QItemSelectionModel::NoUpdate);
        };
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            QTableView::keyPressEvent(event);
            return;
        // SPACE toggles the mark on the whole current row and steps to the next one. On the last
        // row the step clamps: with 5 rows and current row 4, row 4 is toggled and moveTo(5) stays
        // on 4.
        case Qt::Key_Space:
            if (row >= 0) {
                selectionModel()->select(model()->index(row, 0),
                                         QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                moveTo(row + 1);
            }
            break;
        // Page keys and Left/Right move by one row, just like the arrows; the grid never scrolls a
        // page at a time or moves between columns.
        case Qt::Key_PageUp:
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveTo(row - 1);
            break;
        case Qt::Key_PageDown:
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveTo(row + 1);
            break;
        case Qt::Key_Home:
            moveTo(0);
            break;
        case Qt::Key_End:
            moveTo(rows - 1);
            break;
        default:
            // The window's shortcuts (F4, Delete) still reach their commands.
            QTableView::keyPressEvent(event);
            return;
        }
        // Only the keys handled in this switch are accepted here. TAB and the default path return
        // earlier and leave acceptance to the base class.
        event->accept();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // Losing focus to a popup such as the context menu, or because another window became
        // active, keeps the marks. Any other focus change clears them.
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
            clearSelection();
        QTableView::focusOutEvent(event);
    }
};

// The read-only grid shows the actions added to the view as its context menu; the constructor adds
// the commands.
QTableView* MakeGrid(QWidget* parent, const QString& name, TDataSet& set, const QList<TGridColumn>& columns)
{
    QTableView* view = MakeReadOnlyGrid(parent, name, set, columns);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

// A number of the terms as the page shows it: up to four decimals, no trailing zeros.
QString ShortNumber(const QVariant& value)
{
    // A null value stays empty, and text that does not parse as a number is shown as it is.
    // Otherwise the value is rounded to four decimals and the trailing zeros and point are
    // removed: 12.5 gives "12.5000" and then "12.5"; 3 gives "3.0000" and then "3"; 1.23456 gives
    // "1.2346".
    if (value.isNull())
        return {};
    bool ok = false;
    // The value is parsed from its string form, so a number delivered as text parses too.
    const double number = value.toString().toDouble(&ok);
    return ok ? QString::number(number, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$"))) : value.toString();
}

}  // namespace

// The page is a child of the window's deliveries tab and fills it through a layout with no
// margins. Build must run before the grids are registered with the window, because Build creates
// them.
TDeliveriesPage::TDeliveriesPage(TMainForm& form)
    : QWidget(form.DeliveriesPage()), form_(form), data_(form.Data())
{
    setObjectName(QStringLiteral("DeliveriesContent"));
    auto* outer = new QVBoxLayout(form.DeliveriesPage());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    Build();

    form.RegisterGrid(providerGrid_, data_.providers, TGrid::Providers);
    form.RegisterGrid(loadedPriceGrid_, data_.attachedPrices, TGrid::AttachedPrices);
    form.RegisterGrid(ratesGrid_, data_.discountRates, TGrid::DiscountRates);
    TCommandSet& commands = form.Commands();
    const QStringList recordMenu{cmd::Add, cmd::Edit, cmd::Delete};
    // The providers and rates grids get add, edit and delete in their context menus. The attached
    // prices grid gets attach, delete, open prices and the automatize command instead.
    for (QTableView* view : {providerGrid_, ratesGrid_}) {
        for (const QString& name : recordMenu)
            view->addAction(commands.Action(name));
    }
    for (const QString& name : {cmd::AttachPrice, cmd::Delete, cmd::OpenPrices, cmd::AutomatizeParams})
        loadedPriceGrid_->addAction(commands.Action(name));
    // A double click on any of the three grids runs the Edit command of the window's command set,
    // which is captured by reference.
    for (QTableView* view : {providerGrid_, loadedPriceGrid_, ratesGrid_})
        connect(view, &QAbstractItemView::doubleClicked, this, [&commands] { commands.Run(cmd::Edit); });

    // When the data opens, the group filter is filled first and then ApplyMode reads the session's
    // access mode. Later resets of the provider groups only refill the filter.
    connect(&data_, &TMainData::Opened, this, [this] {
        FillGroupFilter();
        ApplyMode();
    });
    connect(&data_.providerGroups, &TDataSet::Reset, this, [this] { FillGroupFilter(); });
    // The terms panel follows the current row of the terms set, not the attached prices grid
    // directly.
    connect(&data_.terms, &TDataSet::CurrentChanged, this, [this] { LoadTerms(); });
    connect(&data_.attachedPrices, &TDataSet::Reset, this, [this] { UpdateTermsPanel(); });
    // When a look-up source reloads, only the boxes fed by that source are refilled. LoadTerms
    // then selects the right item again in every box, because clearing a box drops its selection.
    for (TDataSet* source : {&data_.currencies, &data_.goodsGroups, &data_.markups, &data_.deliveryConditions,
                             &data_.stocks, &data_.clientCategories}) {
        connect(source, &TDataSet::Reset, this, [this, source] {
            for (const TLookupBox& lookup : lookups_) {
                if (lookup.source == source)
                    FillLookup(lookup.box);
            }
            LoadTerms();
        });
    }
}

void TDeliveriesPage::Build()
{
    // The left column holds the filter and the providers. The right side is a tab whose vertical
    // splitter puts the attached prices above the term tabs.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("DeliveriesSplit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    auto* left = new QWidget(split);
    // Room for a provider's name and the filter's longest group.
    left->setMinimumWidth(190);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("Фильтр по группе:"), left));
    groupFilter_ = new QComboBox(left);
    groupFilter_->setObjectName(QStringLiteral("GroupFilter"));
    leftLayout->addWidget(groupFilter_);
    providerGrid_ = MakeGrid(left, QStringLiteral("ProviderGrid"), data_.providers,
                             {{QStringLiteral("short_name"), QStringLiteral("Поставщики"), 200}});
    leftLayout->addWidget(providerGrid_);
    connect(groupFilter_, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });

    auto* pages = new QTabWidget(split);
    pages->setObjectName(QStringLiteral("AttachedPages"));
    auto* attached = new QSplitter(Qt::Vertical, pages);
    loadedPriceGrid_ = MakeGrid(attached, QStringLiteral("LoadedPriceGrid"), data_.attachedPrices,
                                {{QStringLiteral("TABLENAME_FOR_VIEW"), QStringLiteral("Таблица (лист)"), 130},
                                 {QStringLiteral("name"), QStringLiteral("Комментарий"), 200},
                                 {QStringLiteral("refresh_date"), QStringLiteral("Дата обновления"), 150},
                                 {QStringLiteral("filename"), QStringLiteral("Имя файла"), 200}});
    attached->addWidget(loadedPriceGrid_);

    termTabs_ = new QTabWidget(attached);
    termTabs_->setObjectName(QStringLiteral("TermTabs"));
    // BuildTerms assigns termsPanel_ itself before creating the look-ups, because LookupBox
    // parents its boxes to it. The value returned here is that same pointer.
    termsPanel_ = BuildTerms();
    // On a small screen the terms scroll instead of widening the window past it.
    auto* termsScroll = new QScrollArea(termTabs_);
    termsScroll->setObjectName(QStringLiteral("TermsScroll"));
    termsScroll->setWidgetResizable(true);
    termsScroll->setFrameShape(QFrame::NoFrame);
    termsScroll->setWidget(termsPanel_);
    termTabs_->addTab(termsScroll, QStringLiteral(" Условия поставки "));
    // Unlike the other grids, this one is a TRatesView with MultiSelection, so rows can be marked;
    // SelectedRates reads those marks.
    ratesGrid_ = new TRatesView(termTabs_);
    ratesGrid_->setObjectName(QStringLiteral("ProvProdGrpRateGrid"));
    const QList<TGridColumn> rateColumns{
        {QStringLiteral("prd_name"), QStringLiteral("Производитель"), 160},
        {QStringLiteral("name"), QStringLiteral("Группа скидок производителя"), 200},
        {QStringLiteral("percent"), QStringLiteral("Ставка поставщика"), 120, TGridColumn::TKind::Text, ShortNumber},
        {QStringLiteral("client_percent"), QStringLiteral("Ставка для клиентов"), 120, TGridColumn::TKind::Text,
         ShortNumber}};
    auto* rateModel = new TDataSetModel(data_.discountRates, rateColumns, ratesGrid_);
    ratesGrid_->setModel(rateModel);
    ratesGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ratesGrid_->setSelectionMode(QAbstractItemView::MultiSelection);
    ratesGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ratesGrid_->setTabKeyNavigation(false);
    ratesGrid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    ratesGrid_->verticalHeader()->hide();
    // Each row is one text line high plus 6 pixels.
    ratesGrid_->verticalHeader()->setDefaultSectionSize(ratesGrid_->fontMetrics().height() + 6);
    // Each column is at least as wide as its title plus 24 pixels. A title measuring 100 pixels
    // therefore gives 124, even when the column asks for 120.
    for (int c = 0; c < rateColumns.size(); ++c) {
        ratesGrid_->setColumnWidth(
            c, std::max(rateColumns[c].width, ratesGrid_->fontMetrics().horizontalAdvance(rateColumns[c].title) + 24));
    }
    // Only the current row follows the set; the marks are the operator's own.
    connect(ratesGrid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index, such as after a model reset, leaves the set's row
                // unchanged.
                if (current.isValid())
                    data_.discountRates.SetCurrentRow(current.row());
            });
    termTabs_->addTab(ratesGrid_, QStringLiteral(" Скидки по группам производителей "));
    attached->addWidget(termTabs_);
    // The attached prices get two fifths of the height and the term tabs three fifths.
    attached->setStretchFactor(0, 2);
    attached->setStretchFactor(1, 3);
    pages->addTab(attached, QStringLiteral(" Связанные Прайслисты "));

    split->addWidget(left);
    split->addWidget(pages);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // The starting widths 230 and 770 split the page roughly one to three, like the stretch
    // factors.
    split->setSizes({230, 770});
}

// Creates a combo box for one foreign key of the terms. field is the terms column that gets
// written, source supplies the items, keyField gives each item's data and textField its shown
// text. The box is put into lookups_ before the first fill, because FillLookup finds the box's
// settings through that list.
QComboBox* TDeliveriesPage::LookupBox(const QString& name, const QString& field, TDataSet& source,
                                      const QString& keyField, const QString& textField)
{
    auto* box = new QComboBox(termsPanel_);
    box->setObjectName(name);
    box->setMinimumWidth(120);
    lookups_.push_back({box, field, &source, keyField, textField});
    FillLookup(box);
    // activated fires only when the operator picks an item. The chosen item's data, which is null
    // for the blank first item, is written into the current terms row.
    connect(box, &QComboBox::activated, this, [this, box, field] {
        if (!loading_ && data_.terms.CurrentRow() >= 0)
            data_.terms.SetValue(field, box->currentData());
    });
    return box;
}

// Rebuilds a box from its source: a blank item with null data first, then one item per source row.
// loading_ is saved and restored rather than cleared, so a fill that runs inside LoadTerms does
// not end LoadTerms' guard early.
void TDeliveriesPage::FillLookup(QComboBox* box)
{
    for (const TLookupBox& lookup : lookups_) {
        if (lookup.box != box)
            continue;
        const bool was = loading_;
        loading_ = true;
        box->clear();
        box->addItem(QString(), QVariant());
        for (int row = 0; row < lookup.source->RowCount(); ++row) {
            box->addItem(lookup.source->Value(row, lookup.textField).toString(),
                         lookup.source->Value(row, lookup.keyField));
        }
        loading_ = was;
    }
}

// The X button and Ctrl+Delete on the box both run ClearTerm for the same terms column. The
// shortcut is a WidgetShortcut action on the box, so it fires only while that box has focus.
QToolButton* TDeliveriesPage::ClearButton(const QString& column, QWidget* box)
{
    auto* button = new QToolButton(termsPanel_);
    button->setObjectName(QStringLiteral("Clear_") + column);
    button->setText(QStringLiteral("X"));
    button->setToolTip(ResetHint);
    connect(button, &QToolButton::clicked, this, [this, column] { ClearTerm(column); });
    auto* shortcut = new QAction(box);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    shortcut->setShortcutContext(Qt::WidgetShortcut);
    connect(shortcut, &QAction::triggered, this, [this, column] { ClearTerm(column); });
    box->addAction(shortcut);
    return button;
}

// Lays out the terms panel as a grid. Look-ups and text fields fill columns 0 and 1 in rows 0 to
// 6. A right-hand column spans eight rows and holds the delivery condition, the ratings, the
// access limits and the save button. Row 7 stretches so the left rows stay at the top.
QWidget* TDeliveriesPage::BuildTerms()
{
    termsPanel_ = new QWidget(this);
    termsPanel_->setObjectName(QStringLiteral("TermsPanel"));
    auto* grid = new QGridLayout(termsPanel_);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);

    const auto lookupRow = [&](int row, int column, const QString& caption, QComboBox* box, QToolButton* clear) {
        grid->addWidget(new QLabel(caption, termsPanel_), row, column);
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        line->addWidget(box, 1);
        if (clear)
            line->addWidget(clear);
        grid->addLayout(line, row, column + 1);
    };
    // textRow adds a caption and an edit named after its field. The optional format only shapes
    // how LoadTerms shows the value, because each keystroke writes the raw text into the current
    // terms row.
    const auto textRow = [&](int row, int column, const QString& caption, const QString& field,
                             std::function<QString(const QVariant&)> format = {}) {
        auto* label = new QLabel(caption, termsPanel_);
        label->setWordWrap(false);
        grid->addWidget(label, row, column);
        auto* edit = new QLineEdit(termsPanel_);
        edit->setObjectName(field);
        grid->addWidget(edit, row, column + 1);
        edits_.push_back({edit, field, std::move(format)});
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            if (!loading_ && data_.terms.CurrentRow() >= 0)
                data_.terms.SetValue(field, text);
        });
        return edit;
    };

    QComboBox* currency = LookupBox(QStringLiteral("CURRENCY_NAME"), QStringLiteral("currency_id"), data_.currencies,
                                    QStringLiteral("id"), QStringLiteral("name"));
    // The currency has no clear button, so it can be changed but never emptied from here; the
    // other look-ups each get one.
    lookupRow(0, 0, QStringLiteral("Валюта:"), currency, nullptr);
    QComboBox* goods = LookupBox(QStringLiteral("GOODS_NAME"), QStringLiteral("gg_id"), data_.goodsGroups,
                                 QStringLiteral("gg_id"), QStringLiteral("name"));
    lookupRow(1, 0, QStringLiteral("Группа товаров:"), goods, ClearButton(QStringLiteral("gg_id"), goods));
    QComboBox* markup = LookupBox(QStringLiteral("MARKUP_NAME"), QStringLiteral("markup_id"), data_.markups,
                                  QStringLiteral("markup_id"), QStringLiteral("name"));
    lookupRow(2, 0, QStringLiteral("Наценка:"), markup, ClearButton(QStringLiteral("markup_id"), markup));
    QLineEdit* correct = textRow(3, 0, QStringLiteral("Коррекция базовых цен (%)"), QStringLiteral("correct_price"),
                                 ShortNumber);
    correct->setToolTip(QStringLiteral("Коррекция базовых цен поставщика (%)"));
    textRow(4, 0, QStringLiteral("Гарант. срок поставки, дней:"), QStringLiteral("max_days"));
    textRow(5, 0, QStringLiteral("Средний срок поставки, дней:"), QStringLiteral("delivery_days"));
    textRow(6, 0, QStringLiteral("Направления доставки:"), QStringLiteral("destination"));

    // The delivery condition, its wording under it.
    auto* condition = new QGroupBox(QStringLiteral(" Условие поставки: "), termsPanel_);
    auto* conditionGrid = new QGridLayout(condition);
    QComboBox* conditionBox = LookupBox(QStringLiteral("DLV_NAME"), QStringLiteral("dlv_id"),
                                        data_.deliveryConditions, QStringLiteral("dlv_id"), QStringLiteral("name"));
    // LookupBox parents its boxes to termsPanel_, so they are moved into their group box here; the
    // stock and category boxes are moved the same way below.
    conditionBox->setParent(condition);
    conditionBox_ = conditionBox;
    // With the filter installed, eventFilter can refresh the conditions on a mouse press before
    // the list opens.
    conditionBox->installEventFilter(this);
    chooseCondition_ = new QToolButton(condition);
    chooseCondition_->setObjectName(QStringLiteral("ChooseCondition"));
    chooseCondition_->setText(QStringLiteral("..."));
    chooseCondition_->setToolTip(QStringLiteral("Выбрать условие поставки (F4)"));
    auto* chooseKey = new QAction(conditionBox);
    chooseKey->setShortcut(QKeySequence(Qt::Key_F4));
    chooseKey->setShortcutContext(Qt::WidgetShortcut);
    conditionBox->addAction(chooseKey);
    connect(chooseKey, &QAction::triggered, this, [this] { ChooseDeliveryCondition(); });
    connect(chooseCondition_, &QToolButton::clicked, this, [this] { ChooseDeliveryCondition(); });
    QToolButton* clearCondition = ClearButton(QStringLiteral("dlv_id"), conditionBox);
    clearCondition->setParent(condition);
    auto* conditionLine = new QHBoxLayout;
    conditionLine->setSpacing(2);
    conditionLine->addWidget(conditionBox, 1);
    conditionLine->addWidget(chooseCondition_);
    conditionLine->addWidget(clearCondition);
    // Labels above their fields: the page stays narrow enough for a small screen.
    conditionGrid->addWidget(new QLabel(QStringLiteral("Наименование:"), condition), 0, 0);
    conditionGrid->addLayout(conditionLine, 1, 0);
    conditionGrid->addWidget(new QLabel(QStringLiteral("Формулировка условия:"), condition), 2, 0);
    conditionText_ = new QPlainTextEdit(condition);
    conditionText_->setObjectName(QStringLiteral("DLV_TEXT"));
    conditionText_->setReadOnly(true);
    // The box is two text lines high plus 12 pixels.
    conditionText_->setFixedHeight(conditionText_->fontMetrics().height() * 2 + 12);
    conditionGrid->addWidget(conditionText_, 3, 0);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(condition);
    auto* ratingGrid = new QGridLayout;

    // The ratings.
    const QStringList ratings{QStringLiteral("не задано"), QStringLiteral("0-30%"), QStringLiteral("30-50%"),
                              QStringLiteral("50-80%"), QStringLiteral("80-90%"), QStringLiteral("90-100%")};
    const std::pair<QString, QString> ratingRows[] = {{QStringLiteral("Оценка доставки:"), QStringLiteral("q_delivery")},
                                                      {QStringLiteral("Оценка наличия:"), QStringLiteral("q_remains")}};
    int row = 0;
    for (const auto& [caption, field] : ratingRows) {
        auto* box = new QComboBox(termsPanel_);
        box->setObjectName(field);
        // Item 0 carries null data, and items 1 to 5 carry the strings "1" to "5", so an item's
        // index equals the stored rating.
        for (int i = 0; i < ratings.size(); ++i)
            box->addItem(ratings[i], i == 0 ? QVariant() : QVariant(QString::number(i)));
        ratings_.emplace_back(box, field);
        connect(box, &QComboBox::activated, this, [this, box, field] {
            if (!loading_ && data_.terms.CurrentRow() >= 0)
                data_.terms.SetValue(field, box->currentData());
        });
        ratingGrid->addWidget(new QLabel(caption, termsPanel_), row, 0);
        ratingGrid->addWidget(box, row, 1);
        ++row;
    }

    auto* access = new QGroupBox(QStringLiteral(" Ограничения доступа клиентов к прайс-листу "), termsPanel_);
    auto* accessGrid = new QGridLayout(access);
    stockBox_ = LookupBox(QStringLiteral("StockName"), QStringLiteral("stc_id"), data_.stocks, QStringLiteral("stc_id"),
                          QStringLiteral("stc_name"));
    stockBox_->setParent(access);
    QComboBox* category = LookupBox(QStringLiteral("CATEGCLIENT"), QStringLiteral("categ_client_id"),
                                    data_.clientCategories, QStringLiteral("categ_client_id"), QStringLiteral("name"));
    category->setParent(access);
    const std::pair<QString, QComboBox*> accessRows[] = {
        {QStringLiteral("Торговая точка (офис, склад):"), stockBox_},
        {QStringLiteral("Категория клиента:"), category}};
    int accessRow = 0;
    for (const auto& [caption, box] : accessRows) {
        // Each clear button clears the terms column of its own box.
        const QString column = box == stockBox_ ? QStringLiteral("stc_id") : QStringLiteral("categ_client_id");
        QToolButton* clear = ClearButton(column, box);
        clear->setParent(access);
        accessGrid->addWidget(new QLabel(caption, access), accessRow, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        line->addWidget(box, 1);
        line->addWidget(clear);
        // Each caption takes one row and its box with its clear button the next, so accessRow
        // moves by 2.
        accessGrid->addLayout(line, accessRow + 1, 0);
        accessRow += 2;
    }
    right->addLayout(ratingGrid);
    right->addWidget(access);

    saveBtn_ = new QPushButton(QStringLiteral("Сохранить"), termsPanel_);
    saveBtn_->setObjectName(QStringLiteral("SaveTermsBtn"));
    connect(saveBtn_, &QPushButton::clicked, this, [this] { SaveTerms(); });
    right->addStretch();
    right->addWidget(saveBtn_, 0, Qt::AlignRight);
    // The right-hand column spans grid rows 0 to 7 in column 2.
    grid->addLayout(right, 0, 2, 8, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);
    return termsPanel_;
}

void TDeliveriesPage::ApplyMode()
{
    TDbSession& session = form_.Session();
    // Only the "all" access mode enables the group filter and the stock box and shows the
    // condition picker. Any other mode, an empty one included, disables them.
    const bool all = session.AccessMode == QLatin1String("all");
    groupFilter_->setEnabled(all);
    stockBox_->setEnabled(all);
    chooseCondition_->setVisible(all);
}

void TDeliveriesPage::FillGroupFilter()
{
    // Signals are blocked while the items are rebuilt, so FilterChanged does not run for each
    // item. The filter is applied once, as All, at the end.
    const QSignalBlocker blocker(groupFilter_);
    groupFilter_->clear();
    groupFilter_->addItem(QStringLiteral("Показать все"), QVariant());
    groupFilter_->addItem(QStringLiteral("<без группы>"), QVariant());
    TDataSet& groups = data_.providerGroups;
    if (groups.IsOpen()) {
        for (int row = 0; row < groups.RowCount(); ++row) {
            // Only groups whose grp_system reads as 0 are listed, with the group id as item data.
            // A grp_system that is not a number also reads as 0.
            if (groups.Value(row, QStringLiteral("grp_system")).toString().toInt() == 0)
                groupFilter_->addItem(groups.Value(row, QStringLiteral("name")).toString(),
                                      groups.Value(row, QStringLiteral("grpprov_id")));
        }
    }
    groupFilter_->setCurrentIndex(0);
    if (data_.providers.IsOpen())
        data_.FilterProviders(TMainData::TGroupFilter::All);
}

void TDeliveriesPage::FilterChanged()
{
    if (!data_.providers.IsOpen())
        return;
    // Item 0, or -1 when the box is empty, shows all providers. Item 1 shows providers without a
    // group. Any later item shows the group whose id is that item's data.
    const int item = groupFilter_->currentIndex();
    if (item <= 0)
        data_.FilterProviders(TMainData::TGroupFilter::All);
    else if (item == 1)
        data_.FilterProviders(TMainData::TGroupFilter::NoGroup);
    else
        data_.FilterProviders(TMainData::TGroupFilter::Group, groupFilter_->currentData().toString());
}

// Fills every terms widget from the current terms row, or blanks them all when the set is closed
// or has no current row. loading_ is raised meanwhile so nothing is written back.
void TDeliveriesPage::LoadTerms()
{
    const bool was = loading_;
    loading_ = true;
    TDataSet& terms = data_.terms;
    const bool row = terms.IsOpen() && terms.CurrentRow() >= 0;
    for (const TLookupBox& lookup : lookups_) {
        const QVariant key = row ? terms.Value(lookup.field) : QVariant();
        // A key that is not among the box's items makes findData return -1, and the box then falls
        // back to the blank item 0.
        const int index = key.isNull() ? 0 : lookup.box->findData(key.toString());
        lookup.box->setCurrentIndex(std::max(index, 0));
    }
    for (const TTextEdit& edit : edits_) {
        const QVariant value = row ? terms.Value(edit.field) : QVariant();
        edit.edit->setText(edit.format ? edit.format(value) : value.toString());
    }
    for (const auto& [box, field] : ratings_) {
        const int rating = row ? terms.Value(field).toString().toInt() : 0;
        // A rating outside 1..5, a null one included, shows item 0.
        box->setCurrentIndex(rating >= 1 && rating <= 5 ? rating : 0);
    }
    conditionText_->setPlainText(row ? terms.Text(QStringLiteral("DLV_TEXT")) : QString());
    loading_ = was;
}

void TDeliveriesPage::UpdateTermsPanel()
{
    // The panel is editable only while the attached prices set is open, has rows and allows
    // changes.
    termsPanel_->setEnabled(data_.attachedPrices.IsOpen() && !data_.attachedPrices.IsEmpty() &&
                            data_.attachedPrices.CanModify());
}

// Beeps and clears nothing when there is no current attached price, when its pricelist_id is blank
// or 0, or when ClearDeliveryTerm reports failure. On success the attached prices are refreshed so
// the terms are read again.
void TDeliveriesPage::ClearTerm(const QString& column)
{
    TDataSet& attached = data_.attachedPrices;
    const QString id = attached.CurrentRow() >= 0 ? attached.Text(QStringLiteral("providers_prices_id")) : QString();
    const QString pricelist = attached.CurrentRow() >= 0 ? attached.Text(QStringLiteral("pricelist_id")) : QString();
    if (pricelist.trimmed().isEmpty() || pricelist.trimmed() == QLatin1String("0") ||
        !ClearDeliveryTerm(form_.Session().Connection(), id, column)) {
        QApplication::beep();
        return;
    }
    // The same row number again (the terms follow it and are read anew).
    const int row = attached.CurrentRow();
    attached.Refresh();
    // If the refresh left fewer rows, the old row number can be past the end; the set then keeps
    // whatever row Refresh chose.
    if (row < attached.RowCount())
        attached.SetCurrentRow(row);
}

void TDeliveriesPage::ChooseDeliveryCondition()
{
    // With no current terms row there is nothing to set.
    if (data_.terms.CurrentRow() < 0)
        return;
    QString key = data_.terms.Text(QStringLiteral("dlv_id"));
    QString display = data_.terms.Text(QStringLiteral("DLV_NAME"));
    // The dialog is destroyed at the end of the inner block, before the look-up refresh. key and
    // display go in holding the current condition, and after an accept key is used as the chosen
    // id.
    int result = QDialog::Rejected;
    {
        TDlvCondDlg dialog(form_.Session().Connection(), this);
        result = dialog.PickFromDictionary(nullptr, &key, &display);
    }
    // New or changed conditions appear in the look-ups.
    data_.deliveryConditions.Refresh();
    // Only an accepted pick writes the key, posts the terms and shows them again. The condition
    // list above is refreshed even on cancel.
    if (result == QDialog::Accepted) {
        data_.terms.SetValue(QStringLiteral("dlv_id"), key);
        data_.PostTerms();
        LoadTerms();
    }
}

void TDeliveriesPage::SaveTerms()
{
    // The connection is committed only when PostTerms succeeds. The widgets are reloaded either
    // way, so after a failed post they show the set's values again.
    if (data_.PostTerms())
        form_.Session().Connection().Execute(QStringLiteral("commit"));
    LoadTerms();
}

bool TDeliveriesPage::eventFilter(QObject* watched, QEvent* event)
{
    // Opening the condition list reads the conditions again first (the dictionary may have
    // changed them).
    if (watched == conditionBox_ && event->type() == QEvent::MouseButtonPress && data_.deliveryConditions.IsOpen())
        data_.deliveryConditions.Refresh();
    // The event is always passed on, so the box still opens its list after the refresh.
    return QWidget::eventFilter(watched, event);
}

// Returns the ppgr_id of every marked row as text, in the order the selection model lists them.
// With no marks the list is empty.
QStringList TDeliveriesPage::SelectedRates() const
{
    QStringList ids;
    for (const QModelIndex& index : ratesGrid_->selectionModel()->selectedRows())
        ids << data_.discountRates.Value(index.row(), QStringLiteral("ppgr_id")).toString();
    return ids;
}

}  // namespace velmar
