#pragma once
// How the library's modal dialogs over ERP records run (the record picker, the record dialogs
// of the list and of the relational fields): exec unless a test hands in a runner of its own,
// which looks at the dialog, acts on it and answers its result. An empty function restores exec.
#include <functional>
#include <tuple>

class QDialog;

namespace tabulo::views {

void setRecordDialogRunner(std::function<int(QDialog&)> runner);
int runRecordDialog(QDialog& dialog);

}  // namespace tabulo::views

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QWidget;

namespace tabulo::views {

// The "Ok" and "Cancel" row of a record dialog, styled; Cancel rejects the dialog, and Ok
// accepts it unless `connectOk` is false (the caller then decides).
std::tuple<QHBoxLayout*, QPushButton*, QPushButton*> recordDialogButtons(QDialog& dialog, bool connectOk = true);

// A frameless scroll area that resizes `contents` with itself and always shows its vertical bar;
// a form wider than the dialog scrolls sideways.
QScrollArea* recordScrollArea(QWidget* contents);

// Gives a record dialog its first size, `wanted` (1000 by 750 for the record dialogs), wider
// where the form in its scroll area needs more, or less where the screen it opens on has less
// room, so that its buttons are always in reach; what does not fit scrolls. The dialog's
// minimum size is lowered to allow it.
void fitRecordDialog(QDialog& dialog, int width, int height);

}  // namespace tabulo::views
