#pragma once
// How the library's modal dialogs over ERP records run (the record picker, the record dialogs
// of the list and of the relational fields): exec unless a test hands in a runner of its own,
// which looks at the dialog, acts on it and answers its result. An empty function restores exec.
#include <functional>

class QDialog;

namespace tabulo::views {

void setRecordDialogRunner(std::function<int(QDialog&)> runner);
int runRecordDialog(QDialog& dialog);

}  // namespace tabulo::views
