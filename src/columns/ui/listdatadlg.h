#pragma once

#include "catalogue/producer.h"
#include "columns/mappingstrip.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTreeWidget;
class QWidget;

namespace velmar {

class TDbConnection;
class TListData;
class TPreviewModel;
class TSelCol;
class TTableCombo;


// The mapping of a list: the sheet to read, the header rows to skip, the post-load
// template, the comment, the constants, and above the first 50 rows of the sheet one
// drop-down per file column naming the column descriptor it feeds. A thin view over the
// loader and its column set; the rules of the drop-downs are TMappingStrip's.
class TListDataDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int PreviewRows = 50;

    // connection: where the constants' choices are read.
    explicit TListDataDlg(TDbConnection& connection, QWidget* parent = nullptr);
    ~TListDataDlg() override;

    // The operator's mode is "all" (the producer dictionary may be opened, ...).
    void SetAllMode(bool all) { allMode_ = all; }
    bool AllMode() const { return allMode_; }
    void SetProducerPicker(TProducerPicker picker) { pickProducer_ = std::move(picker); }

    // Binds the dialog to the loader (not owned) and its list record.
    virtual void Bind(TListData* loader);
    TListData* Loader() const { return loader_; }
    // The loader's settings into the controls, then the preview.
    virtual void Prepare();
    // The controls into the loader and its list record (SaveSettings follows).
    virtual void Apply();
    // Reads the preview again for the loader's table (hidden when it cannot be read).
    void OpenPreview();
    void ClosePreview();
    bool PreviewShown() const;
    // The rows the preview shows (the file's first rows).
    const QList<QStringList>& PreviewedRows() const;
    // "Сверять заголовки при загрузке".
    bool HeaderCompared() const;

    const TMappingStrip& Strip() const { return *strip_; }
    // The operator chooses item in the drop-down above file column list.
    void ChooseMapping(int list, int item);
    // The constants view and the drop-downs again, after the columns on offer changed.
    void RefreshColumns();

    QPushButton* OkBtn() const { return okBtn_; }
    QTableView* Preview() const { return grid_; }
    QComboBox* MappingCombo(int list) const;
    QTreeWidget* ConstantsView() const { return constants_; }
    QAction* AddAction() const { return acnAdd_; }
    QAction* EditAction() const { return acnEdit_; }
    QAction* DeleteAction() const { return acnDel_; }

    // "Добавить", "Редактировать", "Удалить" of the constants.
    void AddConstant();
    void EditSelectedConstant();
    void DeleteSelectedConstant();
    // The commands and "OK" as the mapping now stands.
    void UpdateActions();
    // Refuses a table whose name the list cannot store.
    void accept() override;

protected:
    // Adds a labelled row under the list's own fields (derived dialogs); a wide field may
    // take the right column too.
    void AddFieldRow(QWidget* label, QWidget* field, int columns = 1);
    QLabel* TemplateLabel() const { return templateLabel_; }
    QComboBox* TemplateCombo() const { return templates_; }
    TDbConnection& Connection() const { return connection_; }
    void showEvent(QShowEvent* event) override;

private:
    void BuildStrip();
    // A list not mapped yet: the header rows and the drop-downs its file's header names,
    // highlighted for the operator to confirm with OK.
    void SuggestFromHeader(const QStringList& columns, const QList<QStringList>& rows);
    void PlaceStrip();
    void SyncStrip();
    void FillConstantsView();
    void TableChosen();
    void FillTableList();
    TSelCol* SelectedConstant() const;
    void RunConstantDialog(TSelCol* col);

    TDbConnection& connection_;
    TListData* loader_ = nullptr;
    bool allMode_ = false;
    TProducerPicker pickProducer_;
    QString connectionString_;
    bool tablesFilled_ = false;

    QGridLayout* fields_ = nullptr;
    TTableCombo* tables_ = nullptr;
    QLabel* skipLabel_ = nullptr;
    QSpinBox* skipRows_ = nullptr;
    QCheckBox* compareHeader_ = nullptr;
    QLabel* templateLabel_ = nullptr;
    QComboBox* templates_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QTreeWidget* constants_ = nullptr;
    QAction* acnAdd_ = nullptr;
    QAction* acnEdit_ = nullptr;
    QAction* acnDel_ = nullptr;
    QWidget* previewArea_ = nullptr;
    QWidget* stripArea_ = nullptr;
    QTableView* grid_ = nullptr;
    TPreviewModel* model_ = nullptr;
    QList<QComboBox*> combos_;
    QPushButton* okBtn_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* suggestion_ = nullptr;
    QList<int> suggested_;  // the drop-downs the header chose
    std::unique_ptr<TMappingStrip> strip_;
    bool placed_ = false;
};

// Runs the mapping dialog on the loader: a data file that is not named or not there is
// reported and nothing opens (Rejected). On OK the dialog is applied and the loader's
// settings are written into its list record, which the caller posts.
int EditListData(TListDataDlg& dialog, TListData& loader);

}  // namespace velmar
