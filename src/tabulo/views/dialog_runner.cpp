#include "tabulo/views/dialog_runner.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <algorithm>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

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

void fitRecordDialog(QDialog& dialog, int width, int height) {
    // A form that needs more than the width asked for (a wide list of lines) gets it, so that it
    // is not cut at the right; the screen's room bounds it below.
    if (auto* scroll = dialog.findChild<QScrollArea*>(); scroll && scroll->widget()) {
        const QMargins around = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        const int needed = scroll->widget()->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() +
                           2 * scroll->frameWidth() + around.left() + around.right();
        width = std::max(width, needed);
    }
    QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The window's frame and title bar come on top of its client size.
        constexpr int kFrameAllowance = 60;
        const QRect room = screen->availableGeometry();
        width = std::min(width, std::max(200, room.width() - kFrameAllowance / 2));
        height = std::min(height, std::max(200, room.height() - kFrameAllowance));
    }
    dialog.setMinimumSize(std::min(dialog.minimumWidth(), width), std::min(dialog.minimumHeight(), height));
    if (QLayout* layout = dialog.layout()) layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog.resize(width, height);
}

QScrollArea* recordScrollArea(QWidget* contents) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFrameShadow(QFrame::Sunken);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The form's fields grow after it is placed (lists filled, pictures read): its layout keeps
    // the form at least as large as they need, so the area scrolls to them instead of pressing
    // them over one another.
    if (QLayout* layout = contents->layout()) layout->setSizeConstraint(QLayout::SetMinimumSize);
    scroll->setWidget(contents);
    return scroll;
}

}  // namespace tabulo::views
