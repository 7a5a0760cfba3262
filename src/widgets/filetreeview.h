#pragma once

#include <QItemSelectionModel>
#include <QTreeView>

namespace velmar {

// The data-file tree searches the file name as the operator types, whichever column is current.
class TFileTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;
    void keyboardSearch(const QString& search) override
    {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.column() != 1)
            selectionModel()->setCurrentIndex(current.siblingAtColumn(1), QItemSelectionModel::NoUpdate);
        QTreeView::keyboardSearch(search);
    }
};

}  // namespace velmar
