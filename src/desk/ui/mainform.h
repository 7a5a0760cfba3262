#pragma once

#include "desk/commandavailability.h"
#include "loading/loadjob.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class QTreeView;
class QAbstractItemView;

namespace velmar {

class TCommandSet;
class TDataSet;
class TDataSetModel;
class TDbSession;
class TFileExistence;
class TMainData;
class TSessionHelper;
enum class TListKindId;

// The main window: the data files of the operator grouped by directory, the lists of the
// selected file, the commands of the program (each placed by name, handled by the window
// that owns it), loading from the desk, and the resume of interrupted loads at its first
// activation.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TDbSession& session, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The creation after a confirmed profile dialog: settings, the session, the window's
    // data, the status bar, the notice of a run that ended itself. A failing
    // "SET AUTOCOMMIT=1" throws TDbError.
    void Open();

    // The profile dialog of "Выбор базы данных..."; true when confirmed. Without one the
    // command reconnects to the profile already chosen.
    void SetProfileDialog(std::function<bool()> dialog) { profileDialog_ = std::move(dialog); }
    // How long the reconnect question and its dialogs may stay open before the run ends.
    void SetReconnectTimeout(int ms) { reconnectTimeoutMs_ = ms; }

    TCommandSet& Commands() { return *commands_; }
    TMainData& Data() { return *data_; }
    TDbSession& Session() { return session_; }
    TGrid CurrentGrid() const { return currentGrid_; }

    // "Добавить", "Редактировать" and "Удалить" act on the grid that last had the focus; the
    // window part that owns a grid's rows sets what each of them does there. A grid without a
    // handler leaves the command disabled.
    enum class TRecordCommand { Add, Edit, Delete };
    void SetRecordHandler(TGrid grid, TRecordCommand command, std::function<void()> handler);
    // A grid built by another window part (the deliveries page): the window tracks its focus
    // and its rows like its own grids.
    void RegisterGrid(QAbstractItemView* view, TDataSet& set, TGrid grid);
    // Brings the pages holding the grid to the front.
    void ShowGrid(TGrid grid);
    // The page " Поставки ", filled by its own window part.
    QWidget* DeliveriesPage() const { return deliveriesPage_; }

    // "Выбор базы данных...".
    void cmSelectDBExecute();
    // Opens every data set of the window; false when one failed (the error box was shown).
    bool OpenMainData();
    // Locates the list in the window (list table "pricelist", "detaillist", ...) and makes
    // its grid current; tells the operator when the file or the list is not found, unless quiet.
    bool SelectList(const QString& listTable, int listId, bool quiet = false);
    // The status bar's first panel: what the last long operation did.
    void ShowStatus(const QString& text);
    // Locates an update list under its price list and makes the update lists current.
    bool SelectUpdateList(int updateListId);
    // The resume of interrupted loads; the first activation runs it once.
    void ResumeInterruptedLoads();
    // Loads the list of the current grid ("Загрузить"); returns when the load has ended.
    void cmPriceLoadExecute();


Q_SIGNALS:
    // At the first activation, before the resume of interrupted loads.
    void FirstActivationStarting();
    // After the first activation's own work (the resume of interrupted loads).
    void FirstActivation();
    // A load of this window has ended (also one that did not start).
    void LoadEnded(velmar::TLoadJob::TOutcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildWindow();
    void PlaceCommands();
    void SetOwnHandlers();
    void SetRules();
    QTableView* ListGrid(const QString& name, TDataSet& set, TGrid grid);
    void SetCurrentGrid(TGrid grid);
    void RunRecordCommand(TRecordCommand command);
    bool HasRecordHandler(TRecordCommand command) const;
    void ApplyModeRestrictions();
    void SyncMenuTitle(QMenu* menu);
    void UpdateWebSource();
    TAvailability Availability() const;
    TDataSet* CurrentSet() const;
    // batch: one of a provider's price lists, saved without the after-load dialog. True when
    // the file was refused for its header and the operator asked for the mapping dialog.
    bool RunLoad(TListKindId kind, int listId, std::unique_ptr<TSessionHelper> resumed, bool ask = true,
                 bool batch = false);
    void LoadAttachedPrices(bool wholeProvider);
    void ShowAbout();
    void ShowHelp();
    void ShowSettings();
    void SelectDatabase();
    void ShowConnectionState(const QString& text);
    void CloseOtherForms();

    TDbSession& session_;
    std::unique_ptr<TMainData> data_;
    TCommandSet* commands_;
    std::array<QLabel*, 3> statusPanels_{};
    QTimer idleTimer_;
    std::function<bool()> profileDialog_;
    int reconnectTimeoutMs_ = 30000;

    std::map<QString, QMenu*> menus_;
    QTabWidget* pages_ = nullptr;
    QTabWidget* listTabs_ = nullptr;
    QTabWidget* priceTabs_ = nullptr;
    QTreeView* fileTree_ = nullptr;
    QLabel* producerLabel_ = nullptr;
    QLabel* warningsLabel_ = nullptr;
    std::map<QAbstractItemView*, TGrid> grids_;
    std::map<TGrid, TDataSet*> gridSets_;
    TDataSetModel* updateFilesModel_ = nullptr;
    TFileExistence* updateFileCheck_ = nullptr;
    TGrid currentGrid_ = TGrid::None;
    std::map<std::pair<TGrid, TRecordCommand>, std::function<void()>> recordHandlers_;
    QWidget* deliveriesPage_ = nullptr;
    bool activated_ = false;
    bool placed_ = false;
    bool loading_ = false;
};

}  // namespace velmar
