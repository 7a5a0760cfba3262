/*
 * Shows, in a modal read-only grid, the preview rows that BuildListPreview selects for a loaded
 * list. Each Show builds a fresh TDataSet on the given connection and takes the caption, columns
 * and SQL from the preview. It opens the rows, and only then gives the grid a TDataSetModel over
 * them. The rows are closed when the dialog returns.
 */
#include "viewers/ui/detailviewdlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "widgets/datasetmodel.h"
#include "widgets/windowplacement.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

TDetailViewDlg::TDetailViewDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"DetailViewDlg"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Первые 100 строк из загруженных данных:"_s, this));
    grid_ = new QTableView(this);
    grid_->setObjectName(u"Grid"_s);
    SetUpReadOnlyGrid(grid_);
    layout->addWidget(grid_, 1);
}

TDetailViewDlg::~TDetailViewDlg()
{
    // The model reads the rows: it goes before them.
    delete grid_->model();
}

int TDetailViewDlg::Show(TDbConnection& connection, TPreviewKind kind, int listId)
{
    // The old model reads from the old rows_, so it is deleted and detached before make_unique
    // replaces the data set.
    delete grid_->model();
    grid_->setModel(nullptr);
    rows_ = std::make_unique<TDataSet>(connection, u"preview"_s);
    QList<TGridColumn> columns;
    try {
        const TListPreview preview = BuildListPreview(connection, kind, listId);
        setWindowTitle(preview.caption);
        for (const TPreviewColumn& column : preview.columns) {
            QString title = column.title;
            // A '|' in a title becomes a line break, giving a header of two lines.
            columns.append({column.field, title.replace(u'|', u'\n'), column.width});
        }
        rows_->SetSql(preview.sql);
        rows_->Open();
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, u"Не могу открыть таблицу!\n\n"_s + ErrorText(e));
        // On failure the grid stays without a model and the dialog is not shown.
        return QDialog::Rejected;
    }
    grid_->setModel(new TDataSetModel(*rows_, columns, grid_));
    for (int i = 0; i < columns.size(); ++i)
        grid_->setColumnWidth(i, qMax(columns[i].width, grid_->horizontalHeader()->sectionSizeHint(i)));
    BindView(grid_);
    const int result = exec();
    // The rows are closed after exec; the model stays until the next Show or the destructor
    // deletes it.
    rows_->Close();
    return result;
}

void TDetailViewDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    grid_->setFocus();
}

}  // namespace velmar
