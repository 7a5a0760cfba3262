#pragma once

#include "dictionaries/ui/newform.h"

namespace velmar {

// "Редакция производителя": one producer with its padding settings.
class TNewPrdDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewPrdDlg(QWidget* parent = nullptr);
};

// "Редакция возможного наименования": one other name of a producer.
class TNewProducer_namesDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewProducer_namesDlg(QWidget* parent = nullptr);
};

}  // namespace velmar
