/*
 * Builds the new-provider editor on TNewForm: text and number fields are added through the base
 * class, and four combo boxes (group, currency, web style, delivery condition) are filled from the
 * TMainData data sets. Each box starts with a blank item and carries each row's key as item data.
 * Load and Store move the box keys between the data set and the boxes, next to the base class's
 * own fields; Select turns a key into an item. The pick buttons open a dictionary dialog over the
 * connection, then refresh the data and refill the boxes before selecting the returned key. A
 * blank currency becomes key "1" on focus-out, Store and accept.
 */
#include "desk/ui/newproviderdlg.h"

#include "catalogue/statestyle.h"
#include "db/dataset.h"
#include "desk/maindata.h"
#include "dictionaries/ui/currencydlg.h"
#include "dictionaries/ui/dlvconddlg.h"
#include "dictionaries/ui/grpproviderdlg.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace velmar {

namespace {

const QString ResetHint = QStringLiteral("Скинуть выбранное значение");

// Each web style drawn with its own look.
class TStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Looks up the look by the item's display text, which is the sts_style column. Bold is always
    // set; the text colour and the background change only when the look gives them, as RGB values.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const TStateStyleLook look = StateStyleLook(index.data().toString());
        option->font.setBold(look.bold);
        if (look.text)
            option->palette.setColor(QPalette::Text, QColor::fromRgb(*look.text));
        if (look.background)
            option->backgroundBrush = QColor::fromRgb(*look.background);
    }
};

QToolButton* SmallButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

// The box takes all spare width (stretch 1). The buttons keep their size and order, with 2 px
// between them.
QWidget* Line(QWidget* parent, QWidget* box, std::initializer_list<QWidget*> buttons)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(box, 1);
    for (QWidget* b : buttons)
        layout->addWidget(b);
    return line;
}

}  // namespace

TNewProviderDlg::TNewProviderDlg(TMainData& data, TDbConnection& connection, QWidget* parent)
    : TNewForm(parent), data_(data), connection_(connection)
{
    setObjectName(QStringLiteral("NewProviderDlg"));
    setWindowTitle(QStringLiteral("Новый поставщик"));
    shortName_ = AddText(QStringLiteral("Краткое наименование:"), QStringLiteral("short_name"), 255);

    group_ = new QComboBox(this);
    group_->setObjectName(QStringLiteral("grpprov_id"));
    auto* pickGroup = SmallButton(this, QStringLiteral("PickGroupBtn"), QStringLiteral("..."),
                                  QStringLiteral("Выбрать группу поставщиков"));
    // The group's reset exists but is not offered: every provider has a group.
    auto* resetGroup = SmallButton(this, QStringLiteral("ResetGroupBtn"), QStringLiteral("X"), ResetHint);
    // It is still connected below to select key "1"; hiding it only removes it from view.
    resetGroup->hide();
    Form()->addRow(QStringLiteral("Группа:"), Line(this, group_, {pickGroup, resetGroup}));

    currency_ = new QComboBox(this);
    currency_->setObjectName(QStringLiteral("currency_id"));
    auto* pickCurrency = SmallButton(this, QStringLiteral("PickCurrencyBtn"), QStringLiteral("..."),
                                     QStringLiteral("Выбрать валюту"));
    Form()->addRow(QStringLiteral("Валюта по умолч.:"), Line(this, currency_, {pickCurrency}));

    AddNumber(QStringLiteral("Средний срок доставки по умолч., дн:"), QStringLiteral("deliver_days_def"),
              {QStringLiteral("Средний срок доставки по умолч., дн"), 0, 2147483647, 0, true});
    AddNumber(QStringLiteral("Гарантированный срок доставки по умолч., дн:"), QStringLiteral("max_days_def"),
              {QStringLiteral("Гарантированный срок доставки по умолч., дн"), 0, 2147483647, 0, true});
    AddText(QStringLiteral("Телефон:"), QStringLiteral("prv_phone"), 255);
    AddText(QStringLiteral("Адрес:"), QStringLiteral("prv_address"), 255);
    AddText(QStringLiteral("E-mail:"), QStringLiteral("prv_email"), 255);
    AddText(QStringLiteral("Сайт в интернете:"), QStringLiteral("prv_www"), 255);
    AddMemo(QStringLiteral("Примечание:"), QStringLiteral("prv_comment"))->setFixedHeight(60);

    style_ = new QComboBox(this);
    style_->setObjectName(QStringLiteral("prv_sts_id"));
    style_->setItemDelegate(new TStyleDelegate(style_));
    auto* resetStyle = SmallButton(this, QStringLiteral("ResetStyleBtn"), QStringLiteral("X"), ResetHint);
    resetStyle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Form()->addRow(QStringLiteral("Web-стиль:"), Line(this, style_, {resetStyle}));

    auto* conditionGroup = new QGroupBox(QStringLiteral(" Условие поставки "), this);
    auto* conditionForm = new QFormLayout(conditionGroup);
    condition_ = new QComboBox(conditionGroup);
    condition_->setObjectName(QStringLiteral("dlv_id"));
    auto* pickCondition = SmallButton(conditionGroup, QStringLiteral("PickConditionBtn"), QStringLiteral("..."),
                                      QStringLiteral("Выбрать условие поставки"));
    clearCondition_ = SmallButton(conditionGroup, QStringLiteral("ClearConditionBtn"), QStringLiteral("X"), ResetHint);
    conditionForm->addRow(QStringLiteral("Наименование:"),
                          Line(conditionGroup, condition_, {pickCondition, clearCondition_}));
    conditionText_ = new QPlainTextEdit(conditionGroup);
    conditionText_->setObjectName(QStringLiteral("DLV_TEXT"));
    conditionText_->setReadOnly(true);
    // The height is three lines of the current font plus 10 px.
    conditionText_->setFixedHeight(conditionText_->fontMetrics().height() * 3 + 10);
    conditionForm->addRow(QStringLiteral("Формулировка условия:"), conditionText_);
    Form()->addRow(conditionGroup);

    // The boxes are filled before any signal is connected, so the index changes of this first fill
    // reach no handler. UpdateOk is called by hand at the end.
    FillBoxes();
    connect(pickGroup, &QToolButton::clicked, this, [this] { PickGroup(); });
    connect(pickCurrency, &QToolButton::clicked, this, [this] { PickCurrency(); });
    connect(pickCondition, &QToolButton::clicked, this, [this] { PickCondition(); });
    // Both resets go through Select, which falls back to the blank item when no item carries key
    // "1".
    connect(resetGroup, &QToolButton::clicked, this, [this] { Select(group_, QStringLiteral("1")); });
    connect(resetStyle, &QToolButton::clicked, this, [this] { Select(style_, QStringLiteral("1")); });
    connect(clearCondition_, &QToolButton::clicked, this, [this] {
        // Item 0 is the blank entry with a null key, so the condition text below becomes empty.
        condition_->setCurrentIndex(0);
        ShowConditionText();
    });
    connect(condition_, &QComboBox::currentIndexChanged, this, [this] { ShowConditionText(); });
    // Group and currency share the focus-out path. condition_ is filtered for the refresh on mouse
    // press.
    for (QWidget* box : {static_cast<QWidget*>(group_), static_cast<QWidget*>(currency_)})
        box->installEventFilter(this);
    condition_->installEventFilter(this);
    connect(shortName_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(group_, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    UpdateOk();
}

void TNewProviderDlg::Select(QComboBox* box, const QVariant& key)
{
    // A null key, or one that no item carries, selects the blank item 0. A filled box is therefore
    // never left without a selection.
    const int index = key.isNull() ? -1 : box->findData(key.toString());
    box->setCurrentIndex(index < 0 ? 0 : index);
}

void TNewProviderDlg::FillBoxes()
{
    const auto fill = [](QComboBox* box, const TDataSet& set, const QString& key, const QString& text) {
        // The previous key is kept across clear() and reselected afterwards. A refresh keeps the
        // choice while its row still exists, and falls back to blank otherwise.
        const QVariant current = box->currentData();
        box->clear();
        // Every box starts with this blank item, which has a null key; Select falls back to it.
        box->addItem(QString(), QVariant());
        for (int row = 0; row < set.RowCount(); ++row)
            box->addItem(set.Value(row, text).toString(), set.Value(row, key));
        Select(box, current);
    };
    fill(group_, data_.providerGroups, QStringLiteral("grpprov_id"), QStringLiteral("name"));
    fill(currency_, data_.currencies, QStringLiteral("id"), QStringLiteral("name"));
    fill(style_, data_.stateStyles, QStringLiteral("sts_id"), QStringLiteral("sts_style"));
    fill(condition_, data_.deliveryConditions, QStringLiteral("dlv_id"), QStringLiteral("name"));
}

void TNewProviderDlg::Load(const TDataSet& set)
{
    // The base form loads its own fields; the four boxes are then set from their key columns.
    TNewForm::Load(set);
    Select(group_, set.Value(QStringLiteral("grpprov_id")));
    // On show the group list starts on its first row when the provider has none.
    if (group_->currentIndex() <= 0 && group_->count() > 1)
        group_->setCurrentIndex(1);
    Select(currency_, set.Value(QStringLiteral("currency_id")));
    Select(style_, set.Value(QStringLiteral("prv_sts_id")));
    Select(condition_, set.Value(QStringLiteral("dlv_id")));
    // This call is explicit because currentIndexChanged does not fire when Select leaves the index
    // unchanged.
    ShowConditionText();
    UpdateOk();
}

void TNewProviderDlg::Store(TDataSet& set)
{
    TNewForm::Store(set);
    // A blank currency is switched to key "1" in the box itself, so the box matches the value
    // written below.
    DefaultCurrency();
    set.SetValue(QStringLiteral("grpprov_id"), group_->currentData());
    // An empty currency is the first one, whether the list holds it or not.
    set.SetValue(QStringLiteral("currency_id"),
                 currency_->currentText().trimmed().isEmpty() ? QVariant(QStringLiteral("1")) : currency_->currentData());
    set.SetValue(QStringLiteral("prv_sts_id"), style_->currentData());
    set.SetValue(QStringLiteral("dlv_id"), condition_->currentData());
}

void TNewProviderDlg::accept()
{
    // Fills a blank currency before the base class accepts.
    DefaultCurrency();
    TNewForm::accept();
}

void TNewProviderDlg::DefaultCurrency()
{
    // The text is blank for item 0, and for any item whose name is blank.
    if (currency_->currentText().trimmed().isEmpty())
        Select(currency_, QStringLiteral("1"));
}

void TNewProviderDlg::UpdateOk()
{
    // OK needs a non-blank short name, at least one group row, and a group item with text. The
    // blank item 0 has empty text, so it keeps OK disabled.
    OkBtn()->setEnabled(!shortName_->text().trimmed().isEmpty() && data_.providerGroups.RowCount() > 0 &&
                        !group_->currentText().isEmpty());
}

void TNewProviderDlg::ShowConditionText()
{
    const QVariant key = condition_->currentData();
    QString text;
    // The loop scans every row and keeps the last match. A null key (the blank item) leaves the
    // text empty.
    for (int row = 0; !key.isNull() && row < data_.deliveryConditions.RowCount(); ++row) {
        if (data_.deliveryConditions.Value(row, QStringLiteral("dlv_id")).toString() == key.toString())
            text = data_.deliveryConditions.Value(row, QStringLiteral("dlv_text")).toString();
    }
    conditionText_->setPlainText(text);
}

void TNewProviderDlg::PickGroup()
{
    QString key = group_->currentData().toString();
    QString display = group_->currentText();
    int result = QDialog::Rejected;
    {
        // The inner scope destroys the dialog before the refresh and refill below.
        TGrpProviderDlg dialog(connection_, this);
        // The current key and text are passed in; on acceptance they hold the picked item.
        result = dialog.PickFromDictionary(nullptr, &key, &display);
    }
    // The refresh and refill run even on cancel. FillBoxes then keeps the previous group selected
    // if its row remains.
    data_.providerGroups.Refresh();
    FillBoxes();
    if (result == QDialog::Accepted)
        Select(group_, key);
    UpdateOk();
}

void TNewProviderDlg::PickCurrency()
{
    QString key = currency_->currentData().toString();
    QString display = currency_->currentText();
    int result = QDialog::Rejected;
    {
        TCurrencyDlg dialog(connection_, this);
        result = dialog.PickFromDictionary(nullptr, &key, &display);
    }
    // The currencies are refreshed only while open; the group and condition sets are refreshed
    // unconditionally.
    if (data_.currencies.IsOpen())
        data_.currencies.Refresh();
    FillBoxes();
    if (result == QDialog::Accepted)
        Select(currency_, key);
}

void TNewProviderDlg::PickCondition()
{
    QString key = condition_->currentData().toString();
    QString display = condition_->currentText();
    int result = QDialog::Rejected;
    {
        TDlvCondDlg dialog(connection_, this);
        result = dialog.PickFromDictionary(nullptr, &key, &display);
    }
    data_.deliveryConditions.Refresh();
    FillBoxes();
    if (result == QDialog::Accepted)
        Select(condition_, key);
    // The text is shown again even after a cancel, because the refill may have dropped the
    // selected condition.
    ShowConditionText();
}

bool TNewProviderDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving either the group box or the currency box fills a blank currency with key "1".
    if (event->type() == QEvent::FocusOut && (watched == group_ || watched == currency_))
        DefaultCurrency();
    // Opening the condition list reads the conditions again first.
    if (watched == condition_ && event->type() == QEvent::MouseButtonPress) {
        // The refill keeps the current condition through the reselect in FillBoxes, unless its row
        // is gone.
        data_.deliveryConditions.Refresh();
        FillBoxes();
    }
    // Both branches only react, and the event still goes on to the base filter.
    return TNewForm::eventFilter(watched, event);
}

}  // namespace velmar
