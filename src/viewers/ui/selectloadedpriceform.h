#pragma once

#include <QDialog>

#include <memory>
#include <optional>

class QPushButton;
class QTableView;
class QTreeView;

namespace velmar {

class TDataSet;
class TDbConnection;
class TDbSession;
class TFilePresence;

// "Выбрать прайс для привязки к поставщику": one loaded price list, chosen from the data
// files of the operator grouped by directory. Files missing on disk are drawn in red.
class TfrmSelectLoadedPrice : public QDialog {
    Q_OBJECT
public:
    TfrmSelectLoadedPrice(TDbConnection& connection, QWidget* parent = nullptr);
    ~TfrmSelectLoadedPrice() override;

    // Shows the picker for the operator's files; the chosen pricelist_id, or nullopt when
    // cancelled, when the file has no price list, or after the error box of a failure.
    std::optional<int> PickLoadedPrice(bool allMode, const QString& accessUser);

    TDataSet& Files() { return *files_; }
    TDataSet& Prices() { return *prices_; }
    QTreeView* FileTree() const { return tree_; }
    QTableView* PriceGrid() const { return grid_; }
    TFilePresence& Presence() { return *presence_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TDataSet> files_;
    std::unique_ptr<TDataSet> prices_;
    QTreeView* tree_;
    QTableView* grid_;
    TFilePresence* presence_;
};

// The picker as another window calls it: the chosen pricelist_id, or nullopt.
std::optional<int> SelectLoadedPrice(QWidget* parent, TDbSession& session, const QString& caption);

}  // namespace velmar
