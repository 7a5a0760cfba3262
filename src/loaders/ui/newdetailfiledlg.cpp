/*
 * A dialog that edits a data-file row. The file page holds the path, a browse button and the
 * owner; the web page holds the source, service name, login and password. Both pages write the one
 * filename field, so the file-name and service-name edits mirror each other. Load fills the fields
 * and the lists of sources and users, Store writes back the fields of the current page, and Run
 * wraps exec between them. UpdateOk enables OK according to the page shown.
 */
#include "loaders/ui/newdetailfiledlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "widgets/dialogbuttons.h"
#include "widgets/filedialogs.h"
#include "widgets/windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmar {

namespace {

// The one field that holds either the file's path or the web service's name.
const QString FileField = QStringLiteral("filename");

bool Blank(const QLineEdit* edit)
{
    return edit->text().trimmed().isEmpty();
}

QString NullAsEmpty(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

}  // namespace

TNewDetailfileDlg::TNewDetailfileDlg(TDbConnection& connection, const QString& shopBase, bool allMode,
                                     QWidget* parent)
    : QDialog(parent), connection_(connection), shopBase_(shopBase), allMode_(allMode)
{
    setObjectName(QStringLiteral("NewDetailfileDlg"));
    setWindowTitle(QStringLiteral("Новый файл"));
    auto* layout = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcSource"));

    auto* filePage = new QWidget(pages_);
    auto* fileForm = new QFormLayout(filePage);
    fileName_ = new QLineEdit(filePage);
    fileName_->setObjectName(QStringLiteral("edFileName"));
    fileName_->setMaxLength(200);  // the width of `filename`
    fileName_->setMinimumWidth(420);
    browseBtn_ = new QPushButton(QStringLiteral("..."), filePage);
    browseBtn_->setObjectName(QStringLiteral("btnBrowse"));
    browseBtn_->setAutoDefault(false);
    // The button is sized to its caption plus a small margin.
    browseBtn_->setFixedWidth(browseBtn_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileName_);
    fileRow->addWidget(browseBtn_);
    fileForm->addRow(QStringLiteral("Файл:"), fileRow);
    ownerLabel_ = new QLabel(QStringLiteral("Владелец:"), filePage);
    owners_ = new QComboBox(filePage);
    owners_->setObjectName(QStringLiteral("cbOwner"));
    fileForm->addRow(ownerLabel_, owners_);
    pages_->addTab(filePage, QStringLiteral("Файл"));

    auto* webPage = new QWidget(pages_);
    auto* webForm = new QFormLayout(webPage);
    sources_ = new QComboBox(webPage);
    sources_->setObjectName(QStringLiteral("cbSource"));
    serviceName_ = new QLineEdit(webPage);
    serviceName_->setObjectName(QStringLiteral("edServiceName"));
    // The service's name is also its price list's table (`tablename`, 50).
    serviceName_->setMaxLength(50);
    login_ = new QLineEdit(webPage);
    login_->setObjectName(QStringLiteral("edLogin"));
    password_ = new QLineEdit(webPage);
    password_->setObjectName(QStringLiteral("edPassword"));
    password_->setEchoMode(QLineEdit::Password);
    webForm->addRow(QStringLiteral("Источник данных"), sources_);
    webForm->addRow(QStringLiteral("Имя сервиса"), serviceName_);
    webForm->addRow(QStringLiteral("Имя пользователя"), login_);
    webForm->addRow(QStringLiteral("Пароль"), password_);
    pages_->addTab(webPage, QStringLiteral("Веб-сервис"));
    layout->addWidget(pages_);

    enabled_ = new QCheckBox(QStringLiteral("Включен"), this);
    enabled_->setObjectName(QStringLiteral("cbEnabled"));
    layout->addWidget(enabled_);

    okBtn_ = AddOkCancelRow(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One field of the row, shown on both pages.
    connect(fileName_, &QLineEdit::textEdited, serviceName_, [this](const QString& text) {
        serviceName_->setText(text.left(serviceName_->maxLength()));
    });
    connect(serviceName_, &QLineEdit::textEdited, fileName_, &QLineEdit::setText);
    connect(sources_, &QComboBox::activated, this, [this] {
        // Choosing a source fills a blank service name with the source's description, and the file
        // name along with it. A name already typed is kept.
        if (Blank(serviceName_)) {
            serviceName_->setText(sources_->currentText().left(serviceName_->maxLength()));
            fileName_->setText(serviceName_->text());
        }
        UpdateOk();
    });
    for (QLineEdit* edit : {fileName_, serviceName_, login_, password_})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this] { UpdateOk(); });
    connect(browseBtn_, &QPushButton::clicked, this, [this] { Browse(); });

    // Outside all mode the owner is hidden and the web tab is disabled, so only the file page can
    // be used.
    ownerLabel_->setVisible(allMode_);
    owners_->setVisible(allMode_);
    pages_->setTabEnabled(1, allMode_);
}

TNewPricefileDlg::TNewPricefileDlg(TDbConnection& connection, const QString& shopBase, bool allMode, QWidget* parent)
    : TNewDetailfileDlg(connection, shopBase, allMode, parent)
{
    setObjectName(QStringLiteral("NewPricefileDlg"));
    setWindowTitle(QStringLiteral("Новый файл прайс-листа"));
}

void TNewDetailfileDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

QString TNewDetailfileDlg::FileFilter()
{
    return QStringLiteral("Поддерживаемые файлы (*.xls* *.mdb *.mde *.accd* *.dbf *.txt *.csv);;"
                          "Файлы Excel (*.xls*);;"
                          "Файлы Access (*.mdb *.mde *.accd*);;"
                          "Файлы dBase (*.dbf);;"
                          "Текстовые файлы (*.txt *.csv);;"
                          "Все файлы (*)");
}

void TNewDetailfileDlg::Load(const TDataSet& set)
{
    const QString name = NullAsEmpty(set.Value(FileField));
    fileName_->setText(name);
    // The stored name goes into both edits, cut to 50 characters for the service name.
    serviceName_->setText(name.left(serviceName_->maxLength()));
    login_->setText(NullAsEmpty(set.Value(QStringLiteral("www_login"))));
    password_->setText(NullAsEmpty(set.Value(QStringLiteral("www_password"))));
    // A new row gets the column's default: loaded.
    const QVariant enabled = set.Value(QStringLiteral("is_enabled"));
    // A null value counts as checked; any other value is checked only when it is "1".
    enabled_->setChecked(enabled.isNull() || enabled.toString().trimmed() == QLatin1String("1"));

    sources_->clear();
    owners_->clear();
    try {
        for (TDbQuery q = connection_.Query(QStringLiteral("SELECT www_id, www_description FROM www_sources"));
             q.Next();)
            sources_->addItem(q.Text(1), q.Text(0));
        sources_->setCurrentIndex(sources_->findData(NullAsEmpty(set.Value(QStringLiteral("www_id")))));
        if (allMode_) {
            // The empty first entry means no owner. std::max turns a login that is not found (-1)
            // into that entry.
            owners_->addItem(QString());
            for (TDbQuery q = connection_.Query(QStringLiteral("SELECT vlm_login FROM ") + SqlIdentifier(shopBase_) +
                                                QStringLiteral(".cfg_velmar_users "));
                 q.Next();)
                owners_->addItem(q.Text(0));
            owners_->setCurrentIndex(std::max(0, owners_->findText(NullAsEmpty(set.Value(QStringLiteral("file_owner"))))));
        }
    } catch (const std::exception& e) {
        // A failed query shows an error and leaves the lists partly filled; the dialog still
        // opens.
        ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
    }
    const bool web = set.Value(QStringLiteral("is_web")).toString().trimmed() == QLatin1String("1");
    // A web row opens on its page only in all mode.
    pages_->setCurrentIndex(web && allMode_ ? 1 : 0);
    UpdateOk();
}

void TNewDetailfileDlg::Store(TDataSet& set) const
{
    const bool web = OnWebPage();
    set.SetValue(QStringLiteral("is_web"), web ? 1 : 0);
    // The name is taken from whichever page is current. The web fields are written only from the
    // web page, so a file row keeps its previous web values.
    set.SetValue(FileField, (web ? serviceName_ : fileName_)->text().trimmed());
    set.SetValue(QStringLiteral("is_enabled"), enabled_->isChecked() ? 1 : 0);
    if (web) {
        set.SetValue(QStringLiteral("www_id"), sources_->currentData());
        set.SetValue(QStringLiteral("www_login"), login_->text().trimmed());
        // The login is trimmed but the password is stored as typed.
        set.SetValue(QStringLiteral("www_password"), password_->text());
    }
    if (allMode_) {
        const QString owner = owners_->currentText();
        // An empty owner is stored as null.
        set.SetValue(QStringLiteral("file_owner"), owner.isEmpty() ? QVariant() : QVariant(owner));
    }
}

int TNewDetailfileDlg::Run(TDataSet& set)
{
    Load(set);
    const int result = exec();
    if (result == QDialog::Accepted)
        Store(set);
    return result;
}

bool TNewDetailfileDlg::OnWebPage() const
{
    return pages_->currentIndex() == 1;
}

void TNewDetailfileDlg::UpdateOk()
{
    // The web page needs a selected source with a non-blank description, plus a non-blank login,
    // password and service name. The file page needs only a non-blank path.
    const bool ready = OnWebPage() ? sources_->currentIndex() >= 0 && !sources_->currentText().trimmed().isEmpty() &&
                                         !Blank(login_) && !Blank(password_) && !Blank(serviceName_)
                                   : !Blank(fileName_);
    okBtn_->setEnabled(ready);
}

void TNewDetailfileDlg::Browse()
{
    // A chooser set through SetFileChooser replaces the system file dialog.
    const QString path = chooseFile_ ? chooseFile_(this, windowTitle(), FileFilter())
                                     : ChooseFileToOpen(this, windowTitle(), fileName_->text(), FileFilter());
    if (path.isEmpty()) {
        // Cancelling the file dialog closes the whole dialog as rejected.
        reject();
        return;
    }
    fileName_->setText(path);
    serviceName_->setText(path.left(serviceName_->maxLength()));
    // A chosen path switches to the file page and accepts at once, so Store writes is_web as 0
    // together with the path.
    pages_->setCurrentIndex(0);
    accept();
}

}  // namespace velmar
