// Helpers of the dialog tests: controls by ID, the log pane's text, clicks,
// waiting for queued work, and a scratch working directory.
#pragma once

#include "app/KovalenDlg.h"
#include "tests/support/ScratchDir.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

template <typename T> T* Find(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

// The log pane as the operator sees it (paragraphs joined by LF).
std::string LogText(QWidget* dialog);
// The log pane's text with each line ended by CR LF, as the log texts are.
std::string LogTextCrLf(QWidget* dialog);
std::string TextOf(QWidget* dialog, int id);
void TypeInto(QWidget* dialog, int id, const QString& text);   // replaces the edit's text
void Click(QWidget* dialog, int id);

// Every statistics line of a log text, as (cycle, errors).
std::vector<std::pair<int, int>> Statistics(const std::string& log);

// Serves events until done() holds; false when it did not within a bound
// that only a hang exceeds.
bool ServeUntil(const std::function<bool()>& done);

// Runs the events waiting now (texts and calls queued by other threads).
void ServePending();

