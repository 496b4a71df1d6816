#pragma once
// The Python code editor of the Mapping dialog: a frame holding a line-number bar at its left
// and the text editor at its right. The editor colours the code, marks the cursor's line while
// the text can be edited, inserts four blanks for Tab, scrolls long lines sideways and can show
// an error state as a light red background.
//
// The highlighter is made with the editor but attached to its document only when the editor is
// first shown: colouring loads pygments into the interpreter and makes its lexer (some 40 ms),
// which a dialog that works hidden (the validation run's) never needs. Shown, the editor's text
// is coloured at once, before its first paint, and every change after as it is made.
#include <QFrame>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace kestro_app_larkspan {

class PythonHighlighter;
class NumberBar;

// The indentation unit: Tab inserts it and a tab character is as wide as it.
inline constexpr const char* INDENT = "    ";

class PythonCodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PythonCodeEditor(QWidget* parent = nullptr);

    PythonHighlighter* highlight = nullptr;  // owned by the document once the editor is shown
    QString default_stylesheet;

    // The light red background of a faulty text, and back.
    void setError();
    void setNoError();
    void setReadOnly(bool read_only);

public Q_SLOTS:
    // Puts the grey band on the cursor's line while editable; removes it while read-only.
    void hilightRow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class NumberBar;  // places its numbers by the editor's block geometry
};

class NumberBar : public QWidget {
    Q_OBJECT
public:
    explicit NumberBar(PythonCodeEditor* edit, QWidget* parent = nullptr);

    PythonCodeEditor* edit;

    // Adjusts the bar's width to the number of lines, then asks for its repaint.
    void update();
    using QWidget::update;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PythonCodeEditorN : public QFrame {
    Q_OBJECT
public:
    explicit PythonCodeEditorN(QWidget* parent = nullptr);

    PythonCodeEditor* edit;
    NumberBar* number_bar;

    PythonCodeEditor* getTextEdit() const { return edit; }
    void setPlainText(const QString& text) { edit->setPlainText(text); }
    QString toPlainText() const { return edit->toPlainText(); }
    void setReadOnly(bool read_only) { edit->setReadOnly(read_only); }
    bool isReadOnly() const { return edit->isReadOnly(); }

    bool eventFilter(QObject* obj, QEvent* event) override;
};

}  // namespace kestro_app_larkspan
