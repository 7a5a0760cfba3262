/*
 * Implements the loaded-price picker. files_ lists data files and feeds the tree; prices_ is tied
 * to files_ as its master through datafile_id and feeds the grid. Every reset of files_ hands all
 * file names to presence_, whose Checked signal repaints the tree so the delegate can draw missing
 * files in red. PickLoadedPrice opens both sets, runs the dialog and closes them again, returning
 * the pricelist_id of the current grid row.
 */
#include "viewers/ui/selectloadedpriceform.h"

#include "base/config.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbsession.h"
#include "sources/filedata.h"
#include "viewers/filepresence.h"
#include "viewers/pickerqueries.h"
#include "widgets/datasetmodel.h"
#include "widgets/filetreeview.h"
#include "widgets/windowplacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// Draws the names of files that are missing on disk in red.
class TMissingFileDelegate : public QStyledItemDelegate {
public:
    TMissingFileDelegate(TDataFileTreeModel& model, TFilePresence& presence, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), presence_(presence)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Indexes with no data-set row (RowOf below 0) keep the default colours.
        const int row = model_.RowOf(index);
        if (row >= 0 && presence_.IsMissing(model_.Set().Value(row, u"filename"_s).toString())) {
            // Both the normal and the selected text colours change, so a missing file stays marked
            // while highlighted.
            option->palette.setColor(QPalette::Text, Qt::red);
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 160, 160));
        }
    }

private:
    TDataFileTreeModel& model_;
    TFilePresence& presence_;
};

}  // namespace

TfrmSelectLoadedPrice::TfrmSelectLoadedPrice(TDbConnection& connection, QWidget* parent)
    : QDialog(parent),
      files_(std::make_unique<TDataSet>(connection, u"datafile"_s)),
      prices_(std::make_unique<TDataSet>(connection, u"pricelist"_s))
{
    setObjectName(u"frmSelectLoadedPrice"_s);
    setWindowTitle(u"Выбрать прайс для привязки к поставщику"_s);

    // The calculated fields all derive from filename: FILE is the lower-cased file name, FILE_DIR
    // its directory, IMG the icon from DataFileImage with is_web == 1 as its flag.
    files_->AddCalculatedField(u"FILE"_s, [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(u"filename"_s).toString()).name.toLower());
    });
    files_->AddCalculatedField(u"FILE_DIR"_s, [](const TDataSet::TRowReader& row) {
        return QVariant(SplitFilePath(row(u"filename"_s).toString()).dir);
    });
    files_->AddCalculatedField(u"IMG"_s, [](const TDataSet::TRowReader& row) {
        return QVariant(DataFileImage(row(u"filename"_s).toString(), row(u"is_web"_s).toInt() == 1));
    });
    prices_->SetSql(LoadedPriceListsSql());
    // Makes files_ the master of prices_ over the datafile_id field.
    prices_->SetMaster(files_.get(), u"datafile_id"_s, u"DATAFILE_ID"_s);
    prices_->AddCalculatedField(u"TABLENAME_FOR_VIEW"_s,
                                [](const TDataSet::TRowReader& row) { return row(u"tablename"_s); });

    presence_ = new TFilePresence(this);

    tree_ = new TFileTreeView(this);
    tree_->setObjectName(u"FileTree"_s);
    auto* treeModel = new TDataFileTreeModel(
        *files_, {{u"IMG"_s, u"Значок"_s, 50, TGridColumn::TKind::FileKind}, {u"FILE"_s, u"Файл"_s, 220}}, tree_);
    tree_->setModel(treeModel);
    tree_->setItemDelegate(new TMissingFileDelegate(*treeModel, *presence_, tree_));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setColumnWidth(0, 120);
    tree_->header()->setStretchLastSection(true);
    BindView(tree_);
    // The presence check reports through Checked; repainting then lets the delegate mark the files
    // found missing.
    connect(presence_, &TFilePresence::Checked, tree_->viewport(), [this] { tree_->viewport()->update(); });
    // Each reload of files_ starts a check of all its file names and, with ExpandTree set, opens
    // every node of the tree.
    connect(files_.get(), &TDataSet::Reset, this, [this] {
        QStringList paths;
        for (int row = 0; row < files_->RowCount(); ++row)
            paths << files_->Value(row, u"filename"_s).toString();
        presence_->Check(paths);
        if (Config().ExpandTree)
            tree_->expandAll();
    });

    const QList<TGridColumn> columns{{u"TABLENAME_FOR_VIEW"_s, u"Таблица (лист)"_s, 100},
                                     {u"name"_s, u"Комментарий"_s, 130},
                                     {u"refresh_date"_s, u"Дата обновления"_s, 130}};
    grid_ = MakeReadOnlyGrid(this, u"PriceGrid"_s, *prices_, columns);
    // A double click on a valid cell accepts the dialog, like OK.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            accept();
    });

    auto* okBtn = new QPushButton(u"OK"_s, this);
    okBtn->setObjectName(u"OkBtn"_s);
    okBtn->setDefault(true);
    auto* cancelBtn = new QPushButton(u"Отмена"_s, this);
    cancelBtn->setObjectName(u"CancelBtn"_s);
    cancelBtn->setAutoDefault(false);
    connect(okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* lists = new QHBoxLayout;
    lists->addWidget(tree_, 1);
    lists->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    setFixedSize(880, 460);
}

TfrmSelectLoadedPrice::~TfrmSelectLoadedPrice()
{
    // The models read the sets: they go first.
    delete grid_->model();
    delete tree_->model();
}

std::optional<int> TfrmSelectLoadedPrice::PickLoadedPrice(bool allMode, const QString& accessUser)
{
    std::optional<int> chosen;
    try {
        // files_ is always given fresh SQL and reopened; prices_ is opened only when not already
        // open.
        files_->SetSql(LoadedPriceFilesSql(allMode, accessUser));
        files_->Open();
        if (!prices_->IsOpen())
            prices_->Open();
        // A result needs acceptance, a current grid row and a pricelist_id that parses as an
        // integer; an empty grid or non-numeric text gives nullopt.
        if (exec() == QDialog::Accepted && prices_->CurrentRow() >= 0) {
            bool ok = false;
            const int id = prices_->Text(u"pricelist_id"_s).toInt(&ok);
            if (ok)
                chosen = id;
        }
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
        chosen.reset();
    }
    // Both sets are closed on every path, detail first, so the next call starts from closed sets.
    prices_->Close();
    files_->Close();
    return chosen;
}

void TfrmSelectLoadedPrice::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred, expanded when configured, and focused on the tree at every show.
    CentreOnScreen(this);
    if (Config().ExpandTree)
        tree_->expandAll();
    tree_->setFocus();
}

std::optional<int> SelectLoadedPrice(QWidget* parent, TDbSession& session, const QString& caption)
{
    TfrmSelectLoadedPrice picker(session.Connection(), parent);
    if (!caption.isEmpty())
        picker.setWindowTitle(caption);
    // allMode is true only when the session's AccessMode is exactly "all"; the access user is
    // passed in either case.
    return picker.PickLoadedPrice(session.AccessMode == u"all"_s, session.AccessUser);
}

}  // namespace velmar
