/*
 * Builds the dialog where the operator gives a scheduled run its login, password, nomenclature
 * update mode and update-only minutes. The constructor lays out the widgets and preselects the
 * mode kept in Config. accept keeps the dialog open until the login is not blank. Options and
 * Password read whatever the widgets hold when they are called, and the password is never part of
 * TAutomatizeOptions.
 */
#include "automation/ui/automatizeoptionsdialog.h"

#include "base/config.h"
#include "base/operatorprompts.h"
#include "widgets/dialogbuttons.h"
#include "widgets/windowplacement.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmar {

TfrmAutomatizeOptions::TfrmAutomatizeOptions(const QString& description, const QString& parameters,
                                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutomatizeOptions"));
    setWindowTitle(QStringLiteral("Параметры автоматического запуска Velmar"));
    auto* layout = new QVBoxLayout(this);

    auto* note = new QLabel(QStringLiteral("Укажите дополнительные параметры автоматического запуска Velmar для загрузки ") +
                                description + QStringLiteral(" ( ") + parameters + QStringLiteral(" )."),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* login = new QGroupBox(QStringLiteral(" Логин "), this);
    auto* loginLayout = new QFormLayout(login);
    user_ = new QLineEdit(login);
    user_->setObjectName(QStringLiteral("edUser"));
    password_ = new QLineEdit(login);
    password_->setObjectName(QStringLiteral("edPassword"));
    password_->setEchoMode(QLineEdit::Password);
    loginLayout->addRow(QStringLiteral("Имя пользователя"), user_);
    loginLayout->addRow(QStringLiteral("Пароль"), password_);
    layout->addWidget(login);

    auto* modes = new QGroupBox(QStringLiteral(" Режим обновления Номенклатуры "), this);
    modes->setObjectName(QStringLiteral("rgMode"));
    auto* modeLayout = new QVBoxLayout(modes);
    // The group is exclusive, so once a radio is checked exactly one stays checked. Each button's
    // id is its index in names, and that id is the mode value Options returns.
    mode_ = new QButtonGroup(this);
    const QStringList names{QStringLiteral("Все"), QStringLiteral("Только известные"), QStringLiteral("Только новые")};
    for (int i = 0; i < names.size(); ++i) {
        auto* radio = new QRadioButton(names[i], modes);
        mode_->addButton(radio, i);
        modeLayout->addWidget(radio);
    }
    const int stored = Config().DetaliUpdateMode;
    // A stored mode outside 0..2 falls back to id 0: stored 5 or -1 selects the first button,
    // while stored 2 selects the third. A button is always checked from here on, so checkedId in
    // Options never yields -1.
    mode_->button(stored >= 0 && stored < names.size() ? stored : 0)->setChecked(true);
    layout->addWidget(modes);

    auto* options = new QGroupBox(QStringLiteral(" Опции "), this);
    auto* optionsLayout = new QVBoxLayout(options);
    // The script runs velmar-load, which answers every question itself and ends when done:
    // confirming and closing are not choices there.
    auto* unattended = new QLabel(QStringLiteral("Загрузка по расписанию (velmar-load) сама отвечает на все вопросы "
                                                 "и завершается по окончании."),
                                  options);
    unattended->setObjectName(QStringLiteral("lblUnattended"));
    unattended->setWordWrap(true);
    optionsLayout->addWidget(unattended);
    auto* minutesRow = new QHBoxLayout;
    minutes_ = new QSpinBox(options);
    minutes_->setObjectName(QStringLiteral("edMinutes"));
    // The value goes unchanged into updateOnlyMinutes; 0, the minimum, means load every time, as
    // the label says.
    minutes_->setRange(0, 999999);
    minutesRow->addWidget(new QLabel(QStringLiteral("Загружать, если файл изменился:"), options));
    minutesRow->addWidget(minutes_);
    minutesRow->addWidget(new QLabel(QStringLiteral("минут назад  (0 - загружать всегда)"), options));
    minutesRow->addStretch();
    optionsLayout->addLayout(minutesRow);
    layout->addWidget(options);

    AddOkCancelRow(this, layout);
    // With SetFixedSize the dialog takes its layout's size hint and cannot be resized, so the
    // note's fixed 480-pixel width sets the width of the wrapped text and of the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    note->setFixedWidth(480);
}

void TfrmAutomatizeOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres only on the first show; after that placed_ stays true, so a dialog hidden and shown
    // again keeps its place.
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(this);
    }
}

TAutomatizeOptions TfrmAutomatizeOptions::Options(const QString& profileName) const
{
    TAutomatizeOptions o;
    o.profileName = profileName;
    o.login = user_->text();
    o.mode = mode_->checkedId();
    // confirm and close are always true; the dialog has no control for them.
    o.confirm = true;
    o.close = true;
    o.updateOnlyMinutes = minutes_->value();
    return o;
}

void TfrmAutomatizeOptions::accept()
{
    // Without a login the scheduled run could not connect at all.
    if (user_->text().trimmed().isEmpty()) {
        // Only a blank login is refused: trimmed() makes "   " count as empty, yet Options returns
        // the text untrimmed, so " op1 " passes with its spaces.
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Укажите имя пользователя: без него загрузка по расписанию не сможет "
                                    "подключиться к базе данных."));
        user_->setFocus();
        // Returning without QDialog::accept keeps the dialog open, with focus on the login field.
        return;
    }
    QDialog::accept();
}

QString TfrmAutomatizeOptions::Password() const
{
    return password_->text();
}

}  // namespace velmar
