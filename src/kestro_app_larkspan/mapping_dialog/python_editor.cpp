/*
 * Implements the text editor, its line-number bar and the frame that joins them. The frame filters
 * the events of the editor and its viewport, and each one makes the bar check its width and
 * repaint, so the numbers follow typing and scrolling. The bar keeps no copy of the text and reads
 * block positions from the editor while painting.
 */
#include "kestro_app_larkspan/mapping_dialog/python_editor.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include "kestro_app_larkspan/mapping_dialog/python_highlighter.h"

namespace kestro_app_larkspan {

PythonCodeEditor::PythonCodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    // Parented to the editor, the highlighter has no document yet, which is the state showEvent
    // tests for.
    highlight = new PythonHighlighter(static_cast<QObject*>(this));
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * static_cast<int>(QString(INDENT).size()));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    default_stylesheet = styleSheet();
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &PythonCodeEditor::hilightRow);
}

void PythonCodeEditor::setError() { setStyleSheet(QStringLiteral("QPlainTextEdit {background-color: #ffd6d6}")); }

void PythonCodeEditor::setNoError() { setStyleSheet(default_stylesheet); }

// The base method is not virtual, so a call through a QPlainTextEdit pointer would leave the row
// band unrefreshed.
void PythonCodeEditor::setReadOnly(bool read_only) {
    QPlainTextEdit::setReadOnly(read_only);
    hilightRow();
}

void PythonCodeEditor::hilightRow() {
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(QColor(Qt::lightGray).lighter(120));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // With an empty cursor, FullWidthSelection marks the caret's line alone, even when the
        // user has selected several lines.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}

void PythonCodeEditor::showEvent(QShowEvent* event) {
    if (!highlight->document()) {
        // The document takes the highlighter over; attached, it colours the text at once,
        // before the first paint.
        highlight->setParent(document());
        highlight->setDocument(document());
        highlight->rehighlight();  // now, not at the next turn of the event loop
    }
    QPlainTextEdit::showEvent(event);
}

void PythonCodeEditor::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab, and Tab in a read-only text, keep the base behaviour. insertText replaces the
    // selected text, if there is any.
    if (event->key() == Qt::Key_Tab && !isReadOnly() && !(event->modifiers() & Qt::ControlModifier)) {
        textCursor().insertText(QString::fromLatin1(INDENT));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

NumberBar::NumberBar(PythonCodeEditor* editor, QWidget* parent) : QWidget(parent), edit(editor) {}

void NumberBar::update() {
    // Up to 9 lines share a one-digit width; the tenth widens the bar.
    const int width = fontMetrics().horizontalAdvance(QString::number(std::max(edit->blockCount(), 9))) + 10;
    if (this->width() != width) setFixedWidth(width);
    // Qualified because the unqualified name would call this method again without end.
    QWidget::update();
}

void NumberBar::paintEvent(QPaintEvent* event) {
    const int current = edit->textCursor().blockNumber();
    QTextBlock block = edit->firstVisibleBlock();
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    const int lineHeight = fontMetrics().height();
    QFont font = painter.font();
    while (block.isValid()) {
        // contentOffset turns document coordinates into viewport ones. They also fit the bar
        // because the editor has no frame and the layout no margins.
        const qreal top = edit->blockBoundingGeometry(block).translated(edit->contentOffset()).top();
        if (!block.isVisible() || top >= event->rect().bottom()) break;
        font.setBold(block.blockNumber() == current);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, static_cast<int>(top), this->width() - 4, lineHeight), Qt::AlignRight,
                         QString::number(block.blockNumber() + 1));
        block = block.next();
    }
}

PythonCodeEditorN::PythonCodeEditorN(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    edit = new PythonCodeEditor();
    edit->setFrameStyle(QFrame::NoFrame);
    number_bar = new NumberBar(edit);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(number_bar);
    layout->addWidget(edit);
    // Installed last, since eventFilter uses number_bar. The viewport needs its own filter: it
    // receives the paint and mouse events.
    edit->installEventFilter(this);
    edit->viewport()->installEventFilter(this);
}

bool PythonCodeEditorN::eventFilter(QObject* obj, QEvent* event) {
    if (obj == edit || obj == edit->viewport()) {
        number_bar->update();
        return false;
    }
    return QFrame::eventFilter(obj, event);
}

}  // namespace kestro_app_larkspan
