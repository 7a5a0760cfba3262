/*
 * Lets the operator choose one producer from a list read from the database. Fill reads every
 * producers row ordered by name into producers_ and adds each name to the list widget. Both are
 * filled in the same order, so a list row indexes producers_ directly. Pick then runs the dialog
 * modally and returns a copy of the producer at the current row. Fill clears both first, so it
 * must run before Pick and may run again to refresh.
 */
#include "catalogue/ui/producerpickdialog.h"

#include "db/dbconnection.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

TProducerPickDialog::TProducerPickDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"ProducerPickDialog"_s);
    setWindowTitle(u"Производители"_s);
    list_ = new QListWidget(this);
    list_->setObjectName(u"ProducerList"_s);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"OkBtn"_s);
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"CancelBtn"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Activating an item with Enter or a double click makes it current and accepts, the same path
    // as OK.
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(320, 420);
}

void TProducerPickDialog::Fill(TDbConnection& connection)
{
    list_->clear();
    producers_.clear();
    TDbQuery q = connection.Query(u"SELECT * FROM producers ORDER BY prd_name"_s);
    while (q.Next()) {
        producers_ << TProducer::FromRow(q);
        list_->addItem(producers_.back().prd_name);
    }
    if (!producers_.isEmpty())
        list_->setCurrentRow(0);
}

std::optional<TProducer> TProducerPickDialog::Pick()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const int row = list_->currentRow();
    // Covers an empty list, where currentRow is -1.
    if (row < 0 || row >= producers_.size())
        return std::nullopt;
    return producers_[row];
}

void TProducerPickDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when the window is restored. Only
    // the dialog's own show recentres it and focuses the list.
    if (event->spontaneous())
        return;
    // Window managers place a new window where they like.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    list_->setFocus();
}

}  // namespace velmar
