#pragma once

#include "catalogue/mergechooser.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;

namespace velmar {

class TDbConnection;

// The choice of producer pairs to merge: on the left the producers that may go, on the
// right those they may go into, below the chosen pairs in the order they will be merged.
// Every list item carries its own copy of its producer or pair. A producer chosen to go
// leaves both lists (it cannot go twice nor receive another); a target stays, so pairs
// may form chains. Used by the merge dialog and, in a load, on the progress window's
// merge page.
class TSliyanieFrame : public QWidget, public IMergeChooser {
    Q_OBJECT
public:
    explicit TSliyanieFrame(QWidget* parent = nullptr);

    // Places a frame on a page that has nothing else (the progress window's merge page).
    static TSliyanieFrame* PlaceOn(QWidget* page);

    // Reads the producers and shows them; true when there is something to merge.
    bool FillMergeLists(TDbConnection& connection, bool loadMode, int preselected);
    // The dialog's OK button, enabled while pairs are chosen.
    void SetOkButton(QAbstractButton* button);

    // Callable from any thread.
    void Offer(const TMergeLists& lists) override;
    TPairOfProducersList GetMergePairs() override;

private:
    template <typename Fn>
    void InGuiThread(Fn fn);
    void Show(const TMergeLists& lists);
    void AddPair();
    void DelPair();
    void UpdateButtons();

    QLabel* lblLishnie_;
    QListWidget* lbxLishnie_;
    QListWidget* lbxSkemslit_;
    QPushButton* addBtn_;
    QPushButton* delBtn_;
    QListWidget* lbxSelected_;
    QAbstractButton* okButton_ = nullptr;
};

}  // namespace velmar
