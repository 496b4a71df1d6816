#include "tabulo/views/dialog_runner.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>

#include "tabulo/utils_odoo_conn/constants.h"
#include "tabulo/utils_odoo_conn/ui_helpers.h"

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

std::tuple<QHBoxLayout*, QPushButton*, QPushButton*> recordDialogButtons(QDialog& dialog, bool connectOk) {
    namespace k = utils_odoo_conn::constants;
    auto [buttons, ok, cancel] = utils_odoo_conn::getButtonBox(QStringLiteral("right"));
    ok->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_OK));
    cancel->setStyleSheet(QString::fromStdString(k::BUTTON_STYLE_CANCEL()));
    if (connectOk) QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {buttons, ok, cancel};
}

QScrollArea* recordScrollArea(QWidget* contents) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFrameShadow(QFrame::Sunken);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setWidget(contents);
    return scroll;
}

}  // namespace tabulo::views
