#pragma once

#include "catalogue/pairofproducers.h"
#include "catalogue/producer.h"
#include "dictionaries/ui/basespravdlg.h"

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QSplitter;

namespace velmar {

class TDataSet;
class TSliyaniePrdDlg;

// "Производители": the producers and, for the current one, the other names under which
// supplier files name it. A name belongs to one producer only. Made for one use.
class TProducerDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TProducerDlg(TDbConnection& connection, QWidget* parent = nullptr);
    ~TProducerDlg() override;

    TDataSet& Producers() const { return *producers_; }
    TDataSet& Names() const { return *names_; }
    QTableView* NamesGrid() const { return namesGrid_; }

    QAction* cmClearDetail() const { return cmClearDetail_; }
    QAction* cmSliyanieProd() const { return cmSliyanieProd_; }
    QAction* cmDetails() const { return cmDetails_; }

    // The parts viewer of "Детали", given the producer's name; without one the command is off.
    std::function<void(const QString& prdName)> ShowDetails;
    // The pairs chosen in the merge dialog when the dictionary closed with MergeResult.
    const TPairOfProducersList& MergePairs() const { return pairs_; }

    void cmClearDetailExecute();
    void cmSliyanieProdExecute();
    void cmDelExecute() override;
    void UpdateActions() override;

protected:
    bool OpenTables(bool refresh) override;
    void InitNewRecord(TDataSet& set) override;
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
    QString GetKeyField(QTableView* grid) override;
    QString GetDisplayField(QTableView* grid) override;
    void GetActionStates(bool& add, bool& edit, bool& del) override;
    bool ValidateRecord(TDataSet& set, QString& message) override;
    void AfterRecordSaved() override;
    void WriteRecord(QTableView* grid, TDataSet& set) override;
    void DeleteRecord(QTableView* grid, TDataSet& set) override;

private:
    void ProducerMoved();
    void ReopenNames();
    void ShowPadding();

    TDataSet* producers_;
    TDataSet* names_;
    QTableView* namesGrid_;
    QSplitter* splitter_;
    QGroupBox* padding_;
    std::vector<std::pair<QString, QLabel*>> paddingLabels_;
    QAction* cmClearDetail_;
    QAction* cmSliyanieProd_;
    QAction* cmDetails_;
    std::unique_ptr<TSliyaniePrdDlg> mergeDialog_;
    TPairOfProducersList pairs_;
};

// "Производители" in pick mode for choosing one producer; nothing when cancelled.
std::optional<TProducer> PickProducerFromDictionary(TDbConnection& connection, QWidget* parent);

}  // namespace velmar
