/*
 * Builds the merge-choice widget and keeps its three lists consistent. Show fills the left
 * (superfluous) and right (target) lists from a TMergeLists, each in NameLess order, and empties
 * the chosen pairs. AddPair moves the selected producer from both lists into a pair item, and
 * DelPair puts it back into both at its sorted place. Offer and GetMergePairs may come from
 * another thread and run their work on the widget's thread through InGuiThread. UpdateButtons
 * follows every change.
 */
#include "catalogue/ui/sliyanieframe.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

class TProducerItem : public QListWidgetItem {
public:
    // The static_casts below rely on the two producer lists holding only TProducerItem and
    // lbxSelected_ only TPairItem.
    static constexpr int kType = QListWidgetItem::UserType + 1;
    explicit TProducerItem(const TProducer& producer)
        : QListWidgetItem(producer.prd_name, nullptr, kType), Producer(producer)
    {
    }
    const TProducer Producer;
};

class TPairItem : public QListWidgetItem {
public:
    static constexpr int kType = QListWidgetItem::UserType + 2;
    explicit TPairItem(const TPairOfProducers& pair)
        : QListWidgetItem(pair.DisplayText(), nullptr, kType), Pair(pair)
    {
    }
    const TPairOfProducers Pair;
};

// The order of the producer lists: by name regardless of case, as the database sorts
// them; names differing in case alone keep a fixed order.
bool NameLess(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // "abc" and "ABC" tie when case is ignored, so the case-sensitive compare decides and puts
    // "ABC" first.
    return c != 0 ? c < 0 : QString::compare(a, b) < 0;
}

void InsertSorted(QListWidget* list, const TProducer& producer)
{
    // Binary search for the first row whose text sorts after the name, so a new item goes after
    // equal names. The list must already be in NameLess order. For rows A, C, D and name B: mid=1
    // (C), B<C so high=1; mid=0 (A), not less so low=1; insert at row 1.
    int low = 0;
    int high = list->count();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (NameLess(producer.prd_name, list->item(mid)->text()))
            high = mid;
        else
            low = mid + 1;
    }
    list->insertItem(low, new TProducerItem(producer));
}

void FillSorted(QListWidget* list, QList<TProducer> producers)
{
    // The stable sort keeps the incoming order of equal names. The list is taken by value, so the
    // caller's copy is not reordered.
    std::stable_sort(producers.begin(), producers.end(),
                     [](const TProducer& a, const TProducer& b) { return NameLess(a.prd_name, b.prd_name); });
    for (const TProducer& p : producers)
        list->addItem(new TProducerItem(p));
}

template <typename Item>
Item* SelectedItem(QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Single selection gives at most one item, and the caller must name the item type the list
    // holds.
    return selected.isEmpty() ? nullptr : static_cast<Item*>(selected.first());
}

// Only the first item with that prd_id is removed, and nothing changes when none matches.
void RemoveFirst(QListWidget* list, qint32 prdId)
{
    for (int i = 0; i < list->count(); ++i) {
        if (static_cast<TProducerItem*>(list->item(i))->Producer.prd_id == prdId) {
            delete list->takeItem(i);
            return;
        }
    }
}

QListWidget* NamedList(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

TSliyanieFrame::TSliyanieFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"SliyanieFrame"_s);
    lblLishnie_ = new QLabel(u"Лишний производитель:"_s, this);
    lblLishnie_->setObjectName(u"lblLishnie"_s);
    auto* label2 = new QLabel(u"С каким слить:"_s, this);
    label2->setObjectName(u"Label2"_s);
    lbxLishnie_ = NamedList("lbxLishnie", this);
    lbxSkemslit_ = NamedList("lbxSkemslit", this);
    addBtn_ = new QPushButton(u"Добавить слияние"_s, this);
    addBtn_->setObjectName(u"AddBtn"_s);
    delBtn_ = new QPushButton(u"Удалить слияние"_s, this);
    delBtn_->setObjectName(u"DelBtn"_s);
    auto* label3 = new QLabel(u"Выбранные производители для слияния:"_s, this);
    label3->setObjectName(u"Label3"_s);
    lbxSelected_ = NamedList("lbxSelected", this);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblLishnie_, 0, 0);
    layout->addWidget(label2, 0, 1);
    layout->addWidget(lbxLishnie_, 1, 0);
    layout->addWidget(lbxSkemslit_, 1, 1);
    layout->addWidget(addBtn_, 2, 0);
    layout->addWidget(delBtn_, 2, 1);
    layout->addWidget(label3, 3, 0, 1, 2);
    layout->addWidget(lbxSelected_, 4, 0, 1, 2);

    connect(addBtn_, &QPushButton::clicked, this, &TSliyanieFrame::AddPair);
    connect(delBtn_, &QPushButton::clicked, this, &TSliyanieFrame::DelPair);
    for (QListWidget* list : {lbxLishnie_, lbxSkemslit_, lbxSelected_})
        connect(list, &QListWidget::itemSelectionChanged, this, &TSliyanieFrame::UpdateButtons);
    // Run once here so both buttons start disabled while the lists are empty.
    UpdateButtons();
}

TSliyanieFrame* TSliyanieFrame::PlaceOn(QWidget* page)
{
    QLayout* layout = page->layout();
    if (!layout)
        layout = new QVBoxLayout(page);
    auto* frame = new TSliyanieFrame(page);
    layout->addWidget(frame);
    return frame;
}

template <typename Fn>
void TSliyanieFrame::InGuiThread(Fn fn)
{
    // From another thread the call blocks until the GUI thread has run fn. This is why the lambdas
    // may capture locals by reference.
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

bool TSliyanieFrame::FillMergeLists(TDbConnection& connection, bool loadMode, int preselected)
{
    TMergeLists lists;
    // The lists are shown whether or not there is anything worth merging.
    const bool worthMerging = velmar::FillMergeLists(connection, loadMode, preselected, lists);
    Show(lists);
    return worthMerging;
}

void TSliyanieFrame::SetOkButton(QAbstractButton* button)
{
    okButton_ = button;
    UpdateButtons();
}

void TSliyanieFrame::Offer(const TMergeLists& lists)
{
    InGuiThread([this, &lists] { Show(lists); });
}

TPairOfProducersList TSliyanieFrame::GetMergePairs()
{
    TPairOfProducersList pairs;
    InGuiThread([this, &pairs] {
        for (int i = 0; i < lbxSelected_->count(); ++i)
            pairs.Add(static_cast<TPairItem*>(lbxSelected_->item(i))->Pair);
    });
    return pairs;
}

void TSliyanieFrame::Show(const TMergeLists& lists)
{
    lblLishnie_->setText(lists.LoadMode ? u"Новые производители:"_s : u"Лишний производитель:"_s);
    lbxLishnie_->clear();
    lbxSkemslit_->clear();
    lbxSelected_->clear();
    FillSorted(lbxSkemslit_, lists.Skemslit);
    FillSorted(lbxLishnie_, lists.Lishnie);
    // Preselected indexes lists.Lishnie as given, before sorting. The row is therefore found again
    // by prd_id after FillSorted has reordered it.
    if (lists.Preselected >= 0) {
        const qint32 prdId = lists.Lishnie[lists.Preselected].prd_id;
        for (int i = 0; i < lbxLishnie_->count(); ++i) {
            if (static_cast<TProducerItem*>(lbxLishnie_->item(i))->Producer.prd_id == prdId) {
                lbxLishnie_->setCurrentRow(i);
                break;
            }
        }
    }
    UpdateButtons();
}

void TSliyanieFrame::AddPair()
{
    const auto* superfluous = SelectedItem<TProducerItem>(lbxLishnie_);
    const auto* target = SelectedItem<TProducerItem>(lbxSkemslit_);
    // Same guard as UpdateButtons: both sides selected and not the same producer.
    if (!superfluous || !target || superfluous->Producer.prd_id == target->Producer.prd_id)
        return;
    const TPairOfProducers pair(superfluous->Producer, target->Producer);
    // Only the superfluous producer is removed from both lists. The target stays in both, so it
    // can take further producers or later go itself.
    RemoveFirst(lbxLishnie_, pair.Superfluous.prd_id);
    RemoveFirst(lbxSkemslit_, pair.Superfluous.prd_id);
    lbxSelected_->addItem(new TPairItem(pair));
    // Removing the chosen item selects its neighbour: a second click would add a pair
    // nobody chose.
    lbxLishnie_->clearSelection();
    lbxSkemslit_->clearSelection();
    UpdateButtons();
}

void TSliyanieFrame::DelPair()
{
    auto* item = SelectedItem<TPairItem>(lbxSelected_);
    if (!item)
        return;
    // The producer comes back into both lists at its sorted place; deleting the item takes it out
    // of lbxSelected_.
    InsertSorted(lbxLishnie_, item->Pair.Superfluous);
    InsertSorted(lbxSkemslit_, item->Pair.Superfluous);
    delete item;
    lbxSelected_->clearSelection();
    UpdateButtons();
}

void TSliyanieFrame::UpdateButtons()
{
    const auto* superfluous = SelectedItem<TProducerItem>(lbxLishnie_);
    const auto* target = SelectedItem<TProducerItem>(lbxSkemslit_);
    addBtn_->setEnabled(superfluous && target && superfluous->Producer.prd_id != target->Producer.prd_id);
    delBtn_->setEnabled(SelectedItem<TPairItem>(lbxSelected_) != nullptr);
    if (okButton_)
        okButton_->setEnabled(lbxSelected_->count() > 0);
}

}  // namespace velmar
