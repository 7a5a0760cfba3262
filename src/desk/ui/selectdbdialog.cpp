/*
 * Shows the connection profiles in a sorted, read-only grid and edits the shared TProfileList in
 * place. TProfileModel reads straight from the list, so after each change Refresh resets the
 * model, re-selects a row by its list position and enables the buttons; the sort proxy maps
 * between grid rows and list positions. Add, edit and delete save the whole list at once and
 * restore the in-memory list when saving fails. Connect hands the chosen address to the session
 * and remembers the profile's name for the next start.
 */
#include "desk/ui/selectdbdialog.h"

#include "base/appglobals.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dbsession.h"
#include "desk/ui/newdatabasedialog.h"
#include "site/connectioncheck.h"
#include "site/profilelist.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace velmar {

namespace {

const QString kLastSelection = QStringLiteral("LastSelection");

QSettings Store()
{
    return QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
}

}  // namespace

// The profiles as a read-only table: name, then site address.
class TProfileModel : public QAbstractTableModel {
public:
    explicit TProfileModel(TProfileList& profiles, QObject* parent)
        : QAbstractTableModel(parent), profiles_(profiles)
    {
    }

    // The model holds no copy of the list. An empty reset makes the views re-read row counts and
    // cells after the list itself has changed.
    void Reload()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(profiles_.profiles.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const TProfile& p = profiles_.profiles.at(index.row());
        return index.column() == 0 ? p.name : p.Url;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("Наименование") : QStringLiteral("Интернет-магазин");
    }

private:
    TProfileList& profiles_;
};

TSelectDBDlg::TSelectDBDlg(TProfileList& profiles, QWidget* parent)
    : QDialog(parent),
      profiles_(profiles),
      model_(new TProfileModel(profiles, this)),
      sorted_(new QSortFilterProxyModel(this)),
      grid_(new QTableView)
{
    setWindowTitle(QStringLiteral("Velmar 5.4 - Выбор базы данных"));

    sorted_->setSourceModel(model_);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    sorted_->setSortLocaleAware(true);
    // The proxy orders rows by name, ignoring case and following the locale, while the source list
    // keeps its own order; that is why every position passes through mapToSource or mapFromSource.
    sorted_->sort(0, Qt::AscendingOrder);

    grid_->setObjectName(QStringLiteral("profileGrid"));
    grid_->setModel(sorted_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the read-only grid instead of walking its cells.
    grid_->setTabKeyNavigation(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setWordWrap(true);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long value wraps over at most five lines.
    grid_->verticalHeader()->setMaximumSectionSize(5 * grid_->fontMetrics().lineSpacing() + 6);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 200);
    grid_->setMinimumSize(460, 260);
    // Double-clicks on the viewport go to eventFilter, where Ctrl decides between editing and
    // connecting.
    grid_->viewport()->installEventFilter(this);

    const auto button = [this](const QString& text, const char* name, void (TSelectDBDlg::*command)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, command);
        return b;
    };
    connect_ = button(QStringLiteral("Подключить"), "connectButton", &TSelectDBDlg::Connect);
    connect_->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* add = button(QStringLiteral("&Добавить"), "addButton", &TSelectDBDlg::AddProfile);
    edit_ = button(QStringLiteral("&Редактировать"), "editButton", &TSelectDBDlg::EditProfile);
    delete_ = button(QStringLiteral("&Удалить"), "deleteButton", &TSelectDBDlg::DeleteProfile);
    QPushButton* check = button(QStringLiteral("Проверить"), "checkButton", &TSelectDBDlg::CheckProfile);

    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {connect_, close, add, edit_, delete_, check})
        commands->addWidget(b);
    commands->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(commands);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connectTimer_.setSingleShot(true);
    // The single-shot timer clicks Connect as the operator would. Activate starts it for an
    // unattended run, and Connect stops it, so a manual click made earlier leaves no second
    // connect pending.
    connect(&connectTimer_, &QTimer::timeout, connect_, &QPushButton::click);

    // With no profiles, -1 selects nothing; otherwise the first entry of the list is selected, not
    // the first sorted row.
    Refresh(profiles_.profiles.isEmpty() ? -1 : 0);
}

TSelectDBDlg::~TSelectDBDlg() = default;

int TSelectDBDlg::CurrentIndex() const
{
    const QModelIndex current = grid_->currentIndex();
    // Grid rows are sorted rows; mapToSource turns one back into the position in
    // profiles_.profiles that every command indexes by.
    return current.isValid() ? sorted_->mapToSource(current).row() : -1;
}

void TSelectDBDlg::SetCurrentIndex(int index)
{
    // Out-of-range positions are ignored and leave the current row as it is. This includes the -1
    // returned for an unknown profile name.
    if (index < 0 || index >= profiles_.profiles.size())
        return;
    const QModelIndex at = sorted_->mapFromSource(model_->index(index, 0));
    grid_->setCurrentIndex(at);
    grid_->scrollTo(at);
}

void TSelectDBDlg::Refresh(int current)
{
    model_->Reload();
    SetCurrentIndex(current);
    UpdateEnabled();
}

void TSelectDBDlg::UpdateEnabled()
{
    const bool any = !profiles_.profiles.isEmpty();
    connect_->setEnabled(any);
    edit_->setEnabled(any);
    delete_->setEnabled(any);
}

void TSelectDBDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Activation runs only on the first show, because showEvent repeats each time the dialog is
    // shown again.
    if (!activated_) {
        activated_ = true;
        Activate();
    }
}

void TSelectDBDlg::Activate()
{
    TRunContext* automation = App().automation.get();
    // When the automation run names a profile found in the list, that profile is selected and
    // connected a second later, and the last saved selection is not used.
    if (automation && automation->HasConnection()) {
        const int index = profiles_.IndexOf(automation->connection);
        if (index >= 0) {
            SetCurrentIndex(index);
            connectTimer_.start(1000);
        } else {
            // No such profile: the operator chooses, and no unattended run follows.
            automation->connection.clear();
            automation->runInProgress = false;
        }
        return;
    }
    // Otherwise the profile chosen last is re-selected. A name no longer in the list gives -1,
    // which SetCurrentIndex ignores.
    SetCurrentIndex(profiles_.IndexOf(Store().value(kLastSelection).toString()));
}

bool TSelectDBDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = grid_->indexAt(mouse->position().toPoint());
        if (at.isValid()) {
            grid_->setCurrentIndex(at);
            if (mouse->modifiers() & Qt::ControlModifier)
                EditProfile();
            else
                Connect();
            // Returning true keeps the view from also handling the double-click; clicks outside
            // any row fall through.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSelectDBDlg::Connect()
{
    connectTimer_.stop();
    const int index = CurrentIndex();
    if (index < 0)
        return;
    const TProfile& profile = profiles_.profiles.at(index);
    if (TRunContext* automation = App().automation.get())
        automation->chosenProfileName = profile.name;
    // Only the address goes to the session; the name is stored so the next dialog can re-select
    // it.
    DbSession().DBSelectedUrl = profile.Url;
    Store().setValue(kLastSelection, profile.name);
    accept();
}

void TSelectDBDlg::AddProfile()
{
    // The placeholder is appended and selected before the editor opens, so it shows in the grid
    // while it is edited. EditInDialog removes it again if it is not confirmed.
    profiles_.profiles.append({QStringLiteral("Новое название"), QStringLiteral("website.url")});
    const int index = int(profiles_.profiles.size()) - 1;
    Refresh(index);
    EditInDialog(index, true);
}

void TSelectDBDlg::EditProfile()
{
    const int index = CurrentIndex();
    if (index >= 0)
        EditInDialog(index, false);
}

void TSelectDBDlg::EditInDialog(int index, bool added)
{
    // The entry is copied first so it can be put back when the editor is cancelled or saving
    // fails.
    const TProfile before = profiles_.profiles.at(index);
    TNewDatabaseDlg editor(before, this);
    bool keep = false;
    if (editor.exec() == QDialog::Accepted) {
        profiles_.profiles[index] = editor.Profile();
        try {
            profiles_.Save();
            keep = true;
        } catch (const TError& e) {
            ShowErrorBox(QStringLiteral("Ошибка! "), QStringLiteral("Не могу записать данные!\nОШИБКА: ") + e.Message());
        }
    }
    // There are three outcomes. A saved edit is kept. An unsaved new entry is removed and list
    // position 0 is selected. An unsaved existing entry gets its old values back.
    if (keep) {
        Refresh(index);
    } else if (added) {
        profiles_.profiles.removeAt(index);
        Refresh(profiles_.profiles.isEmpty() ? -1 : 0);
    } else {
        profiles_.profiles[index] = before;
        Refresh(index);
    }
}

void TSelectDBDlg::DeleteProfile()
{
    const int index = CurrentIndex();
    if (index < 0)
        return;
    if (ShowMessageBoxTimeout(QStringLiteral("Вы уверены, что хотите удалить запись?"), QStringLiteral("Удаление"),
                              mb::YesNo | mb::DefButton2 | mb::IconQuestion, 0) != id::Yes)
        return;
    // The entry leaves the list before Save. If saving throws, it is put back at the same position
    // and stays selected.
    const TProfile removed = profiles_.profiles.takeAt(index);
    try {
        profiles_.Save();
    } catch (const TError& e) {
        profiles_.profiles.insert(index, removed);
        ShowErrorBox(QStringLiteral("Ошибка! "), QStringLiteral("Не могу удалить запись!\nОШИБКА: ") + e.Message());
        Refresh(index);
        return;
    }
    // After a delete, the same position stays selected, or the last one when the tail was removed.
    // For example, deleting position 4 of 5 leaves 4 entries and selects position 3.
    Refresh(profiles_.profiles.isEmpty() ? -1 : qMin<int>(index, int(profiles_.profiles.size()) - 1));
}

void TSelectDBDlg::CheckProfile()
{
    const int index = CurrentIndex();
    if (index >= 0)
        CheckConnection(profiles_.profiles.at(index).Url, DatabaseCheckPort());
}

int ShowProfileDialog(QWidget* parent)
{
    DbSession().ServerType = 1;
    TProfileList profiles;
    profiles.Load();
    TSelectDBDlg dialog(profiles, parent);
    return dialog.exec();
}

}  // namespace velmar
