/*
 * Lets tests drive the dialog and read it back through its widgets, which are found by control
 * number. Clicks and typed texts act directly on the widget, while work queued by other threads
 * shows only after events are served. The waiting helpers do that on the calling thread, so they
 * belong on the thread that runs the dialog.
 */
#include "tests/app/DialogHelpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>

#include "reader/ControlIds.h"

#include <chrono>
#include <regex>
#include <unistd.h>

std::string LogText(QWidget* dialog)
{
    return Find<QPlainTextEdit>(dialog, IDC_LOG)->toPlainText().toStdString();
}

std::string LogTextCrLf(QWidget* dialog)
{
    std::string out;
    for (char c : LogText(dialog)) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string TextOf(QWidget* dialog, int id)
{
    // The cast is unchecked: the widget passed must really be a CKovalenDlg.
    return static_cast<CKovalenDlg*>(dialog)->GetItemText(id);
}

void TypeInto(QWidget* dialog, int id, const QString& text)
{
    Find<QLineEdit>(dialog, id)->setText(text);
}

void Click(QWidget* dialog, int id)
{
    Find<QAbstractButton>(dialog, id)->click();
}

std::vector<std::pair<int, int>> Statistics(const std::string& log)
{
    // "Num. 0012; Err 0001; Time:" gives the pair (12, 1); leading zeros vanish in the conversion.
    static const std::regex line("Num\\. ([0-9]{4}); Err ([0-9]{4}); Time:");
    std::vector<std::pair<int, int>> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        lines.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return lines;
}

bool ServeUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return true;
}

void ServePending()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

