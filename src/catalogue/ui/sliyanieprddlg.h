#pragma once

#include <QDialog>

class QPushButton;

namespace velmar {

class TDbConnection;
class TSliyanieFrame;

// "Слияние производителей": the operator chooses the pairs to merge; "Слить" is enabled
// while at least one pair is chosen. Made once and reused: the lists are read again on
// every run.
class TSliyaniePrdDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSliyaniePrdDlg(QWidget* parent = nullptr);

    // Reads the producers (preselected: the prd_id to select on the left, -1 for none),
    // shows the dialog modally and returns its result (QDialog::Accepted for "Слить").
    int Run(TDbConnection& connection, int preselected);

    // The chosen pairs are taken from here after "Слить" (GetMergePairs).
    TSliyanieFrame& Frame() const { return *frame_; }

private:
    TSliyanieFrame* frame_;
    QPushButton* okBtn_;
};

}  // namespace velmar
