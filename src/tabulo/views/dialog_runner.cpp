#include "tabulo/views/dialog_runner.h"

#include <QDialog>

namespace tabulo::views {

namespace {
std::function<int(QDialog&)>& recordDialogRunnerSlot() {
    static std::function<int(QDialog&)> runner;
    return runner;
}
}  // namespace

void setRecordDialogRunner(std::function<int(QDialog&)> runner) { recordDialogRunnerSlot() = std::move(runner); }

int runRecordDialog(QDialog& dialog) {
    if (auto& runner = recordDialogRunnerSlot()) return runner(dialog);
    return dialog.exec();
}

}  // namespace tabulo::views
