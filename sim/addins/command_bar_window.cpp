#include "sim/addins/command_bar_window.h"

#include <QBitmap>
#include <QCloseEvent>

#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <exception>

#include "sim/addins/addins.h"
#include "sim/cad/model.h"
#include "sim/cad/running.h"

namespace sim::addins {

namespace command_bar_detail {

// Buttons in one row of the window before the next group starts a new row.
constexpr int ROW_BUTTONS = 8;
constexpr int BUTTON_WIDTH = 104;
constexpr int PICTURE = 24;

// Lines a caption takes at most under its picture.
constexpr int CAPTION_LINES = 3;

// A caption broken between words into lines of at most `width` pixels; a word wider than that
// stands on a line of its own.
QStringList wrapped(const QFontMetrics& metrics, const QString& caption, int width) {
    QStringList lines;
    for (const QString& word : caption.split(' ', Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + ' ' + word) <= width)
            lines.back() += ' ' + word;
        else
            lines << word;
    }
    return lines;
}

struct Caption {
    QString text;  // its lines, joined by line breaks
    int width;     // the button's width that shows them whole
};

// A command's caption whole, never cut: on the lines of the standard button's width, the button
// made wider where a word is wider than that or the caption would take more than three lines (a
// caption ending in an ellipsis hid what the command does: "Recursive Check-In fro...").
Caption captionOf(const QFontMetrics& metrics, const QString& caption) {
    const int margin = 8;
    const int whole = metrics.horizontalAdvance(caption);
    for (int width = BUTTON_WIDTH - margin;; width += margin) {
        const QStringList lines = wrapped(metrics, caption, width);
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
        if ((lines.size() <= CAPTION_LINES && widest <= width) || width >= whole)
            return {lines.join('\n'), std::max(width, widest) + margin};
    }
}

QIcon pictureOf(const sim::cad::AddInCommand& command) {
    if (command.picture.empty() || !QFileInfo::exists(QString::fromStdString(command.picture))) return {};
    QPixmap picture(QString::fromStdString(command.picture));
    if (picture.isNull()) return {};
    if (command.pictureIndex >= 0) {
        // A strip of squares as high as the picture, one per command.
        const int side = picture.height();
        if ((command.pictureIndex + 1) * side > picture.width()) return {};
        picture = picture.copy(command.pictureIndex * side, 0, side, side);
    }
    if (command.transparent >= 0)
        picture.setMask(picture.createMaskFromColor(QColor(QRgb(command.transparent)), Qt::MaskInColor));
    return QIcon(picture);
}

}  // namespace command_bar_detail

namespace cbd = command_bar_detail;

CommandBarWindow::CommandBarWindow(sim::cad::Model& program, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), program_(program) {
    setWindowTitle(title + " (simulated): the add-ins' commands");
    setObjectName("simulatedCommandBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    note_ = new QLabel(this);
    note_->setObjectName("commandBarNote");
    note_->setWordWrap(true);
    layout->addWidget(note_);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(6);
    layout->addLayout(rows_);
    layout->addStretch(1);
    refresh();
}

void CommandBarWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void CommandBarWindow::closeEvent(QCloseEvent* event) {
    program_.quit();
    QWidget::closeEvent(event);
}

QToolButton* CommandBarWindow::button(const QString& caption) const {
    for (QToolButton* found : findChildren<QToolButton*>())
        if (found->property("caption").toString() == caption) return found;
    return nullptr;
}

void CommandBarWindow::refresh() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    const auto commands = program_.addInCommands();
    const auto active = program_.store().active();
    const auto fileName = [](const auto& doc) { return QString::fromStdString(std::filesystem::path(doc->path).filename().string()); };
    // The document the commands act on: one opened in place in the assembly (Inventor's Open
    // related) is named, where the window named the assembly it was opened in.
    const auto workedIn = program_.documentWorkedIn();
    QString document = active ? fileName(active) : QString("no document");
    if (active && workedIn && workedIn != active)
        document = QString("%1, edited in place in %2").arg(fileName(workedIn), fileName(active));
    note_->setText(commands.empty()
                       ? QString("Active document: %1. No add-in placed a command here.").arg(document)
                       : QString("Active document: %1. A click runs the command as the CAD's own button does.")
                             .arg(document));

    // Groups side by side while a row has room, a group's buttons in rows of their own when it
    // has more than a row holds.
    QHBoxLayout* row = nullptr;
    QGridLayout* buttons = nullptr;
    int inRow = 0, inGroup = 0;
    for (std::size_t at = 0; at < commands.size(); ++at) {
        const auto& command = commands[at];
        if (command.beginsGroup || !buttons) {
            std::size_t size = 1;
            while (at + size < commands.size() && !commands[at + size].beginsGroup) ++size;
            const int width = static_cast<int>(std::min<std::size_t>(size, cbd::ROW_BUTTONS));
            if (!row || inRow + width > cbd::ROW_BUTTONS) {
                row = new QHBoxLayout();
                row->setSpacing(8);
                rows_->addLayout(row);
                inRow = 0;
            }
            inRow += width;
            inGroup = 0;
            auto* group = new QFrame(this);
            group->setFrameShape(QFrame::StyledPanel);
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(4, 4, 4, 2);
            groupLayout->setSpacing(2);
            buttons = new QGridLayout();
            buttons->setSpacing(2);
            groupLayout->addLayout(buttons);
            auto* caption = new QLabel(QString::fromStdString(command.group), group);
            caption->setAlignment(Qt::AlignHCenter);
            caption->setStyleSheet("color: #5F6368;");
            groupLayout->addWidget(caption);
            row->addWidget(group);
        }
        auto* button = new QToolButton(this);
        const QString caption = QString::fromStdString(command.caption);
        const QIcon icon = cbd::pictureOf(command);
        button->setProperty("caption", caption);
        button->setObjectName(QString::fromStdString(command.callback));
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon);
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setIconSize(QSize(cbd::PICTURE, cbd::PICTURE));
        }
        const cbd::Caption shown = cbd::captionOf(button->fontMetrics(), caption);
        button->setFixedWidth(shown.width);
        button->setText(shown.text);
        const QString tip = QString::fromStdString(command.tooltip);
        button->setToolTip(tip.isEmpty() || tip == caption ? caption : "<b>" + caption.toHtmlEscaped() + "</b><br>" + tip.toHtmlEscaped());
        button->setAutoRaise(true);
        const std::string callback = command.callback;
        connect(button, &QToolButton::clicked, this, [this, callback] {
            if (!program_.clickAddInCommand(callback)) {
                note_->setText("No add-in is connected to run this command.");
                return;
            }
            // A command may leave another document active (Open related, a clone's copy): the
            // window names it, with its commands, once the click is over (not from inside it,
            // which would delete the button clicked).
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
        buttons->addWidget(button, inGroup / cbd::ROW_BUTTONS, inGroup % cbd::ROW_BUTTONS);
        ++inGroup;
    }
    if (row) row->addStretch(1);
}

std::vector<std::unique_ptr<CommandBarWindow>> showCommandBars(
    const sim::cad::RunningCads& simulated, const common::Value& methods,
    const std::function<void(const std::string& integration, const std::string& method)>& run) {
    std::vector<std::unique_ptr<CommandBarWindow>> windows;
    const std::pair<const char*, const char*> names[] = {
        {"inventor", "Inventor"}, {"solidedge", "Solid Edge"}, {"solidworks", "SolidWorks"}};
    for (const auto& [integration, title] : names) {
        sim::cad::Model* program = simulated.program(integration);
        if (!program) continue;
        try {
            installAddIn(integration, *program, methods, [run, integration = std::string(integration)](const std::string& method) {
                run(integration, method);
            });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "larkspan: the add-in of the simulated %s: %s\n", title, error.what());
        }
        auto window = std::make_unique<CommandBarWindow>(*program, title);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->move(screen.left() + 24, screen.top() + 24 + 150 * static_cast<int>(windows.size()));
        window->show();
        windows.push_back(std::move(window));
    }
    return windows;
}

}  // namespace sim::addins
