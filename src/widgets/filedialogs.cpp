/*
 * Wraps QFileDialog for choosing one file to open or save: Choose sets the mode, installs the
 * Russian type names from one shared provider, runs the dialog modally and returns the first
 * chosen path, or an empty string.
 */
#include "widgets/filedialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace velmar {

namespace {

class TRussianFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        // A file without a suffix is just "Файл"; "price.xlsx" gives "Файл xlsx".
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix;
    }
};

QString Choose(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
               QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setAcceptMode(mode);
    // Opening needs a file that exists; saving also accepts a name that does not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    UseRussianFileTypes(dialog);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

}  // namespace

void UseRussianFileTypes(QFileDialog& dialog)
{
    // One static provider serves every dialog; QFileDialog does not take ownership of it, so it
    // has to outlive them.
    static TRussianFileTypes types;
    dialog.setIconProvider(&types);
}

QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return Choose(parent, caption, start, filter, QFileDialog::AcceptOpen);
}

QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return Choose(parent, caption, start, filter, QFileDialog::AcceptSave);
}

}  // namespace velmar
