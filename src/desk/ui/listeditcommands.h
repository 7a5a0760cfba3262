#pragma once

#include "columns/ui/listdatadlg.h"
#include "loaders/ui/newdetailfiledlg.h"

namespace velmar {

class TMainForm;

// What the commands ask of the desk besides their dialogs; unset, the real ones serve.
struct TListEditHooks {
    TNewDetailfileDlg::TFileChooser chooseFile;  // the file-open dialog of "..."
    TProducerPicker pickProducer;                // the producer dictionary of a constant's "..."
};

// "Добавить" and "Редактировать" of the data files, the update files and the six list grids:
// the data-file dialog, or the mapping dialog of the list's kind, saved in one transaction.
// The grid of attached price lists, when the deliveries page is already placed, gets the
// commands that edit an attachment's data file and mapping.
void InstallListEditCommands(TMainForm& form, TListEditHooks hooks = {});

}  // namespace velmar
