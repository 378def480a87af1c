// The dialog as the logic sees it. Every call may come from the read worker:
// setters are queued to the UI thread in order, getters wait for its answer.
#include "app/KovalenDlg.h"

#include "app/Controls.h"

#include "platform/LogText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

// The length comes from the string, so an embedded NUL does not cut the text short. Bytes that are
// not valid UTF-8 become replacement characters and do not survive the way back through ToText.
QString FromText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToText(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Multi-line edits hand out their lines ending in CR LF.
std::string EditText(const QPlainTextEdit* edit)
{
    QString text = edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToText(text);
}

// "name|pattern|name|pattern|" as the file dialog's name filters.
QString NameFilters(const std::string& filter)
{
    // "Images|*.jpg;*.bmp|" splits into a name and a pattern and gives "Images (*.jpg *.bmp)". The
    // empty part after the last bar is dropped, and a last name without a pattern is ignored by
    // the i + 1 test.
    const QStringList parts = FromText(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return filters.join(QStringLiteral(";;"));
}

} // namespace

void CKovalenDlg::RunUiWork()
{
    m_uiWork.RunAll();
}

void CKovalenDlg::AppendLog(const char* text)
{
    // Converted on the caller's thread, so the queued step carries its own copy and does not read
    // the caller's buffer later.
    const QString line = FromText(ApplyLogLineEnd(text));
    RunOnUi([this, line] { AppendToPane(line); });
}

void CKovalenDlg::AppendToPane(const QString& text)
{
    // insertPlainText writes at the cursor and replaces a selection, so the cursor goes to the end
    // first; otherwise a click in the pane would redirect the log. No line break is added here, so
    // the text must bring its own.
    m_editLog->moveCursor(QTextCursor::End);
    m_editLog->insertPlainText(text);
    m_editLog->ensureCursorVisible();
}

void CKovalenDlg::ClearLog()
{
    RunOnUi([this] { m_editLog->clear(); });
}

std::string CKovalenDlg::GetItemText(int id)
{
    return CallOnUi([this, id]() -> std::string {
        // An unknown id gives a null widget. Casting null yields null, so the call falls through
        // to the empty string, the same answer as for an empty control.
        QWidget* widget = m_controls.count(id) ? m_controls.at(id) : nullptr;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return ToText(edit->text());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            return EditText(edit);
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            return ToText(combo->currentText());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return ToText(button->text());
        if (auto* label = qobject_cast<QLabel*>(widget))
            return ToText(label->text());
        return {};
    });
}

void CKovalenDlg::SetItemText(int id, const std::string& text)
{
    const QString value = FromText(text);
    // A combo that is not editable matches no branch, so the call leaves its selection alone.
    RunOnUi([this, id, value] {
        QWidget* widget = m_controls.count(id) ? m_controls.at(id) : nullptr;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(value);
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            edit->setPlainText(value);
        else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
            combo->setEditText(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(value);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(value);
    });
}

bool CKovalenDlg::IsItemChecked(int id)
{
    return CallOnUi([this, id] {
        const auto* box = Control<QCheckBox>(id);
        return box && box->isChecked();
    });
}

void CKovalenDlg::ShowItem(int id, bool show)
{
    RunOnUi([this, id, show] {
        if (QWidget* widget = m_controls.count(id) ? m_controls.at(id) : nullptr)
            widget->setVisible(show);
    });
}

void CKovalenDlg::SetPicture(int id, const std::string& path, PictureFit fit)
{
    // Decoding may run on the caller's thread; the pixmap is made on the UI thread.
    QImage image(FromText(path));
    // The fixed size needs no widget, so this scaling is done before the hand-over, while
    // FillControl depends on the label's size and waits for ShowPicture. A file that fails to load
    // leaves a null image, which is still queued so that the old picture is cleared.
    if (!image.isNull() && fit == PictureFit::Stretch180x240)
        image = image.scaled(180, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    RunOnUi([this, id, image, fit] { ShowPicture(id, image, fit); });
}

void CKovalenDlg::ShowPicture(int id, const QImage& image, PictureFit fit)
{
    auto* label = Control<QLabel>(id);
    if (!label)
        return;
    if (image.isNull()) {
        label->clear();
        return;
    }
    QImage shown = image;
    if (fit == PictureFit::FillControl)
        shown = image.scaled(label->contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(shown));
}

void CKovalenDlg::ComboResetContent(int id)
{
    RunOnUi([this, id] {
        if (auto* combo = Control<QComboBox>(id)) {
            combo->clear();
            // Text typed into an editable combo is not a list item, so it is emptied separately.
            if (combo->isEditable())
                combo->setEditText(QString());
        }
    });
}

int CKovalenDlg::ComboAddString(int id, const std::string& text)
{
    const QString value = FromText(text);
    return CallOnUi([this, id, value] {
        auto* combo = Control<CDropDownCombo>(id);
        return combo ? combo->AddString(value) : -1;
    });
}

int CKovalenDlg::ComboGetCurSel(int id)
{
    return CallOnUi([this, id] {
        const auto* combo = Control<QComboBox>(id);
        return combo ? combo->currentIndex() : -1;
    });
}

void CKovalenDlg::ComboSetCurSel(int id, int index)
{
    RunOnUi([this, id, index] {
        auto* combo = Control<QComboBox>(id);
        if (!combo)
            return;
        // With three items, 0 to 2 select an item, while 3 or -1 clears the selection. The edit
        // line is then emptied too, since it can hold text without an item being selected.
        const bool inRange = index >= 0 && index < combo->count();
        combo->setCurrentIndex(inRange ? index : -1);
        if (!inRange && combo->isEditable())
            combo->setEditText(QString());
    });
}

std::string CKovalenDlg::ComboGetLBText(int id, int index)
{
    return CallOnUi([this, id, index]() -> std::string {
        const auto* combo = Control<QComboBox>(id);
        // Checked in the same UI step as the read, so the count cannot change in between.
        if (!combo || index < 0 || index >= combo->count())
            return {};
        return ToText(combo->itemText(index));
    });
}

int CKovalenDlg::ComboSelectString(int id, int startAfter, const std::string& prefix)
{
    const QString wanted = FromText(prefix);
    return CallOnUi([this, id, startAfter, wanted] {
        auto* combo = Control<QComboBox>(id);
        const int count = combo ? combo->count() : 0;
        // The search begins after startAfter and wraps, trying that item last: with four items, 2
        // gives the order 3, 0, 1, 2, and -1 gives 0, 1, 2, 3. Without a combo or items the count
        // is 0, so the loop body, with its modulo and its use of combo, is not reached.
        const int start = startAfter < 0 || startAfter >= count ? -1 : startAfter;
        for (int step = 1; step <= count; ++step) {
            const int index = (start + step) % count;
            if (combo->itemText(index).startsWith(wanted, Qt::CaseInsensitive)) {
                combo->setCurrentIndex(index);
                return index;
            }
        }
        return -1;
    });
}

bool CKovalenDlg::AskOpenFileName(const std::string& filter, const std::string& defaultExtension,
                                  std::string* path)
{
    const QString filters = NameFilters(filter);
    QString suffix = FromText(defaultExtension);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    // The caller waits here until the user closes the dialog. Cancelling gives an empty string,
    // and *path then keeps its old value.
    const QString chosen = CallOnUi([this, filters, suffix] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(filters);
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    });
    if (chosen.isEmpty())
        return false;
    *path = ToText(chosen);
    return true;
}
