#include "tabulo/utils_odoo_conn/message_popup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "common/logging.h"
#include "common/pycompat.h"
#include "kestrova/filesystem/logs.h"
#include "kestrova/filesystem/traced_error.h"
#include "tabulo/rpc/errors.h"
#include "tabulo/rpc/text_lines.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/utils_odoo_conn/inert_text.h"
#include "tabulo/utils_odoo_conn/log.h"

namespace tabulo::utils_odoo_conn {

namespace fs = kestrova::filesystem;

namespace {

PopupPresenter& presenter() {
    static PopupPresenter p;
    return p;
}

QString backgroundOf(std::optional<MessageKind> kind) {
    if (!kind) return "white";
    switch (*kind) {
        case MessageKind::Error: return "#f44336";
        case MessageKind::Warning: return "#ffb600";
        case MessageKind::Info: return "#5bd3ff";
    }
    return "white";
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The frames and summary of one error, values escaped; the layout of the library's HTML
// traceback.
std::string escapedBlock(const std::exception& ex) { return fs::html_error_block(ex, escapeHtml); }

// Where a word wider than the header's line may break (issue 88 asked for it): the label breaks
// lines at blanks only, and a long name (a CAD property of Inventor's, "PropertiesFor...Enum.
// kPartNumber...", in the label of a mapping function) ran past the window's edge, cut. A
// zero-width space goes after each dot, underscore and slash of such a word, and after every
// LONG_RUN characters of a run that has none; copying takes them out again.
constexpr QChar BREAK{0x200B};
constexpr int LONG_RUN = 32;

QString breakable(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (int at = 0; at < text.size();) {
        int end = at;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QStringView word = QStringView(text).mid(at, end - at);
        int run = 0;
        for (const QChar c : word) {
            out.append(c);
            if (word.size() <= LONG_RUN) continue;
            ++run;
            if (c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('/') || run >= LONG_RUN) {
                out.append(BREAK);
                run = 0;
            }
        }
        while (end < text.size() && text[end].isSpace()) out.append(text[end++]);
        at = end;
    }
    return out;
}

QString withoutBreaks(QString text) { return text.remove(BREAK); }

// Whether the header says all the body does: the body's text (read as the detail reads it, as
// markup) within the header's, blanks and line breaks aside. An empty body is held by any.
bool heldBy(const QString& header, const QString& body) {
    InertTextDocument doc;
    doc.setHtml(body);
    const QString said = doc.toPlainText().simplified();
    return said.isEmpty() || header.simplified().contains(said);
}

}  // namespace

std::string textTraceback(const std::exception& ex) {
    std::string text;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&ex); nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception& inner) {
            text += textTraceback(inner) + "\nDuring handling of the above exception, another exception occurred:\n\n";
        } catch (...) {
        }
    }
    return text + fs::plainTraceback(ex);
}

AdvancedErrorPopUP::AdvancedErrorPopUP(QWidget* parent, const QString& messageBody, const QString& mess_type,
                                       const QString& short_text_header, int auto_close_msecs)
    : QDialog(parent), _short_text_header(short_text_header) {
    const std::optional<MessageKind> kind = messageKindOf(mess_type.toStdString());
    mainLayout = new QVBoxLayout(this);
    auto* topRow = new QWidget(this);
    auto* topLayout = new QHBoxLayout(topRow);
    _messageShortError = new QLabel(topRow);
    _messageShortError->setWordWrap(true);
    _messageShortError->setMaximumWidth(420);
    topLayout->addWidget(_messageShortError);

    lineEdit = new QTextEdit(this);
    lineEdit->setMaximumHeight(0);
    lineEdit->setMaximumWidth(0);
    lineEdit->setFocusPolicy(Qt::ClickFocus);

    const bool longBody = messageBody.size() > SHORT_TEXT_LIMIT;
    // A notice's own short message stays in sight under its header: it is what the notice
    // says (a count, the reason), not a detail for More; with the header alone, the window cut
    // what it had to show, a fault mended here. An error's body is its detail.
    const bool bodyBesideHeader = !short_text_header.isEmpty() && !longBody &&
                                  kind != MessageKind::Error && !messageBody.trimmed().isEmpty();
    // An error's short body that its header does not hold (the place of a failed call, the
    // kind of an error) is offered under More as a long one is: with no More it showed nowhere
    // in the window, which cut what it had to show and left the user the header alone (a
    // fault mended here; issue 83's failed calls were told so).
    _has_more = longBody || (!short_text_header.isEmpty() && !bodyBesideHeader && !heldBy(short_text_header, messageBody));
    if (_has_more) {
        topLayout->addStretch(1);
        moreButton = new QPushButton(QStringLiteral("More"), topRow);
        moreButton->setStyleSheet(QStringLiteral("background-color:white;"));
        connect(moreButton, &QPushButton::clicked, this, [this] { showMore(); });
        topLayout->addWidget(moreButton);
        copyButton = new QToolButton(topRow);
        const QIcon icon = QIcon::fromTheme(QStringLiteral("edit-copy"));
        if (icon.isNull()) copyButton->setText(QStringLiteral("Copy"));
        else copyButton->setIcon(icon);
        copyButton->setToolTip(QStringLiteral("Copy the whole message (Ctrl+C)"));
        copyButton->setStyleSheet(QStringLiteral("background-color:white;"));
        connect(copyButton, &QToolButton::clicked, this, [this] { copyMessage(); });
        topLayout->addWidget(copyButton);
        _messageShortError->setText(
            inertMarkup(longBody ? messageBody.left(SHORT_TEXT_LIMIT) + QStringLiteral("...") : messageBody));
    } else {
        _messageShortError->setText(inertMarkup(messageBody));
    }
    if (!_short_text_header.isEmpty()) {
        // A header is one line of words (an error's text, a server's summary): shown as it is,
        // never read as markup.
        _messageShortError->setTextFormat(Qt::PlainText);
        _messageShortError->setText(breakable(_short_text_header));
    }
    if (bodyBesideHeader) {
        _messageBody = new QLabel(this);
        _messageBody->setObjectName(QStringLiteral("messageBody"));
        _messageBody->setWordWrap(true);
        _messageBody->setMaximumWidth(420);
        _messageBody->setText(inertMarkup(messageBody));
        _messageBody->setStyleSheet(QStringLiteral("padding: 0px 12px 12px 12px;"));
    }
    auto* copyShortcut = new QShortcut(QKeySequence::Copy, this);
    connect(copyShortcut, &QShortcut::activated, this, [this] { copyMessage(); });

    setInertHtml(lineEdit, messageBody);

    closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    closeButton->setFocus();

    mainLayout->addWidget(topRow);
    if (_messageBody) mainLayout->addWidget(_messageBody);
    mainLayout->addWidget(lineEdit);
    mainLayout->addWidget(closeButton);

    const QString upper = mess_type.toUpper();
    const QString colour = backgroundOf(kind);
    setWindowTitle(upper.left(1) + upper.mid(1).toLower() + QStringLiteral(" !!"));
    setStyleSheet(QStringLiteral("background-color:'%1';").arg(colour));
    lineEdit->setStyleSheet(QStringLiteral("background-color:white;"));
    closeButton->setStyleSheet(QStringLiteral("background-color:white;"));
    _messageShortError->setStyleSheet(QStringLiteral("font-weight: bold; padding: 12px;"));
    // The short text takes its whole width before it wraps, so a sentence reads in a few lines,
    // and a header of a few words on one: the label itself is asked the width at which its text
    // stands on one line (measuring the text alone fell a few pixels short, and the header broke
    // before its last word).
    _messageShortError->ensurePolished();
    const int widest = _messageShortError->maximumWidth();
    const QMargins padding = _messageShortError->contentsMargins();
    int textWidth = std::min(widest, _messageShortError->fontMetrics().horizontalAdvance(_messageShortError->text()) +
                                         padding.left() + padding.right());
    const int oneLine = _messageShortError->heightForWidth(4 * widest);
    while (textWidth < widest && _messageShortError->heightForWidth(textWidth) > oneLine) ++textWidth;
    _messageShortError->setMinimumWidth(textWidth);
    // A header longer than the window holds (an error listing every file) shows its beginning
    // and says where the rest is: laid out whole, its first and last lines were cut off the
    // window. More and Copy keep it whole.
    const int mostHeight = _messageShortError->fontMetrics().lineSpacing() * HEADER_LINES + padding.top() +
                           padding.bottom();
    if (_has_more && !_short_text_header.isEmpty() && _messageShortError->heightForWidth(widest) > mostHeight) {
        const QString rest = QStringLiteral("\u2026\nMore shows the whole message.");
        int fits = 0, over = static_cast<int>(_short_text_header.size());
        while (over - fits > 1) {
            const int middle = (fits + over) / 2;
            _messageShortError->setText(breakable(_short_text_header.left(middle).trimmed()) + rest);
            (_messageShortError->heightForWidth(widest) <= mostHeight ? fits : over) = middle;
        }
        _messageShortError->setText(breakable(_short_text_header.left(fits).trimmed()) + rest);
    }

    setMinimumWidth(450);
    setMaximumSize(1200, 250);
    QTimer::singleShot(0, this, [this] { resizeMe(); });

    _lineEditVisible = false;
    _autoCloseTimer = nullptr;
    const bool mayClose = kind && std::find(AUTO_CLOSE_TYPES.begin(), AUTO_CLOSE_TYPES.end(),
                                            messageKindName(*kind)) != AUTO_CLOSE_TYPES.end();
    if (auto_close_msecs > 0 && mayClose) {
        _autoCloseTimer = new QTimer(this);
        _autoCloseTimer->setSingleShot(true);
        connect(_autoCloseTimer, &QTimer::timeout, this, &QDialog::close);
        _autoCloseTimer->start(auto_close_msecs);
    }
}

void AdvancedErrorPopUP::stopAutoClose() {
    if (_autoCloseTimer) _autoCloseTimer->stop();
}

void AdvancedErrorPopUP::showMore() {
    stopAutoClose();
    _lineEditVisible = !_lineEditVisible;
    if (_lineEditVisible) {
        // The detail opens as tall as the screen leaves room for, at most 400 pixels: the
        // window with its header, its buttons and its frame stays on the screen.
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        const int room = shown ? shown->availableGeometry().height() - (frameGeometry().height() - height()) -
                                     (sizeHint().height() - lineEdit->height())
                               : 400;
        lineEdit->setMinimumSize(600, std::max(120, std::min(400, room)));
        lineEdit->setMaximumSize(12000, 12000);
        setMaximumSize(12000, 12000);
    } else {
        lineEdit->setMinimumSize(0, 0);
        setMaximumSize(1200, 250);
        lineEdit->setMaximumSize(0, 0);
    }
    QTimer::singleShot(0, this, [this] { resizeMe(); });
}

void AdvancedErrorPopUP::resizeMe() {
    // The short text wraps: its lines need a height the minimum size hint alone does not know,
    // that of the text at the width the window takes. Without it the message is cut.
    QSize size = minimumSizeHint();
    if (QLayout* layout = this->layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    resize(size);
    // The layout asks a text its height at the width the window offers, not at the narrower one
    // the text's greatest width leaves it: a wrapped text of several lines came out a line short,
    // its last line cut. What each text lacks, once laid out, is added.
    if (QLayout* layout = this->layout()) {
        layout->activate();
        int lacking = 0;
        for (QLabel* label : {_messageShortError, _messageBody})
            if (label && label->wordWrap()) lacking += std::max(0, label->heightForWidth(label->width()) - label->height());
        if (lacking > 0) resize(size.width(), size.height() + lacking);
    }
    keepOnScreen();
}

void AdvancedErrorPopUP::keepOnScreen() {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) return;
    const QRect area = shown->availableGeometry();
    // The window's frame (its title bar) counts: what the window system adds around the window.
    const QRect frame = frameGeometry();
    const int frameWidth = frame.width() - width(), frameHeight = frame.height() - height();
    if (height() + frameHeight > area.height() || width() + frameWidth > area.width())
        resize(std::min(width(), area.width() - frameWidth), std::min(height(), area.height() - frameHeight));
    if (!isVisible()) return;
    const QRect now = frameGeometry();
    int x = std::max(area.left(), std::min(now.left(), area.right() - now.width() + 1));
    int y = std::max(area.top(), std::min(now.top(), area.bottom() - now.height() + 1));
    if (x != now.left() || y != now.top()) move(x, y);
}

void AdvancedErrorPopUP::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The window system may report the grown size after the fit that followed More was made
    // with the old one, which left the window running past the screen's bottom: each size it
    // reports is fitted again once it is in (asked for by issue 76).
    if (_lineEditVisible && isVisible())
        QTimer::singleShot(0, this, [this] {
            if (_lineEditVisible) keepOnScreen();
        });
}

void AdvancedErrorPopUP::copyMessage() {
    stopAutoClose();
    QString text;
    if (_has_more) {
        text = lineEdit->toPlainText();
        if (!_short_text_header.isEmpty() && !text.contains(_short_text_header))
            text = _short_text_header + QStringLiteral("\n\n") + text;
    } else {
        text = withoutBreaks(_messageShortError->text());
        if (_messageShortError->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
            InertTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        if (_messageBody) {
            InertTextDocument doc;
            doc.setHtml(_messageBody->text());
            text += QStringLiteral("\n\n") + doc.toPlainText();
        }
    }
    QGuiApplication::clipboard()->setText(text);
}

void setPopupPresenter(PopupPresenter p) { presenter() = std::move(p); }

void popMessage(QWidget* parent, const std::string& ex, const std::string& msg_type, const std::string& short_text_header,
                int auto_close_msecs) {
    AdvancedErrorPopUP popup(parent, qs(ex), qs(msg_type), qs(short_text_header), auto_close_msecs);
    logMessage(msg_type, ex, "popMessage");
    if (presenter()) presenter()(popup);
    else popup.exec();
}

void popMessage(QWidget* parent, const std::string& ex, MessageKind kind, const std::string& short_text_header,
                int auto_close_msecs) {
    popMessage(parent, ex, messageKindName(kind), short_text_header, auto_close_msecs);
}

void popWarning(QWidget* parent, const std::string& ex, int auto_close_msecs) {
    popMessage(parent, ex, MessageKind::Warning, "", auto_close_msecs);
}

void popInfo(QWidget* parent, const std::string& ex, int auto_close_msecs) {
    popMessage(parent, ex, MessageKind::Info, "", auto_close_msecs);
}

bool askQuestion(QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec() == QMessageBox::Yes;
}

void popError(QWidget* parent, const std::exception& ex) {
    // The header of a failed ERP call says what the server said, not its fault code: Odoo's
    // JSON-RPC faults carry the code 200 or 1 for every refusal, and a window headed "200"
    // tells the user nothing. The body is escaped: an error's text is often the server's, and
    // read as markup a refusal quoting a field's value would be drawn, or hidden, as HTML.
    // A server out of reach or a database gone is said in the user's words, as every command
    // says it: a form's button (a Workflow step) showed the network's own error.
    if (const auto* rpcError = dynamic_cast<const rpc::OdooRpcError*>(&ex)) {
        if (const auto words = rpc::failedCallWords(*rpcError)) {
            popMessage(parent, escapeHtml(words->sentence), MessageKind::Error, words->header);
            return;
        }
    }
    std::string header = fs::exceptionText(ex);
    if (const auto* rpcError = dynamic_cast<const rpc::OdooRpcError*>(&ex))
        header = rpcError->userText();  // the server's words, never a status number or a traceback
    else if (const auto* fault = dynamic_cast<const rpc::RpcFault*>(&ex))
        header = rpc::faultWords(fault->faultCode(), fault->faultString(), fault->odooName(), fault->traceback()).message;
    popMessage(parent, htmlTracebackEscaped(ex), MessageKind::Error, header);
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string htmlTracebackEscaped(const std::exception& ex) {
    std::string text;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&ex); nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception& inner) {
            text += htmlTracebackEscaped(inner);
        } catch (...) {
        }
    }
    return text + escapedBlock(ex);
}

bool showRpcError(QWidget* parent, const rpc::OdooRpcError& error) {
    logMessage(MessageKind::Error, error.text(), "showRpcError");
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return false;
    // A server out of reach or a database gone is said in the user's words, with the server's
    // address, wherever the call was made (a list's search, a form's button): the window said
    // PostgreSQL's refusal, or the network's error without the address (issue 83 asked for it).
    if (const auto words = rpc::failedCallWords(error)) {
        popMessage(parent, escapeHtml(words->sentence), MessageKind::Error, words->header);
        return true;
    }
    const std::string place = error.model().empty() ? error.method() : error.model() + "." + error.method();
    // The window says the server's message; its details add the server's traceback.
    const std::string words = error.userText();
    std::string detail = "<b>" + escapeHtml(place) + "</b><pre>" + escapeHtml(words) + "</pre>";
    const std::string traceback = !error.serverTraceback().empty() ? error.serverTraceback()
                                  : rpc::text_lines::strip(error.faultText()) != words ? error.faultText()
                                                                                       : std::string();
    if (!traceback.empty()) detail += "<pre>" + escapeHtml(traceback) + "</pre>";
    popMessage(parent, detail, MessageKind::Error, words);
    return true;
}

void exceptionManagement(const std::exception& ex, const std::string& message) {
    const std::string traceback = textTraceback(ex);
    std::fputs(traceback.c_str(), stdout);
    std::fflush(stdout);
    LK_ERROR(fs::exceptionText(ex));
    LK_ERROR(traceback);
    // The error's words may be a server's: shown as preformatted text, never read as markup.
    popMessage(nullptr, "<pre>" + escapeHtml(message + ": " + fs::exceptionText(ex) + " \n " + traceback) + "</pre>",
               MessageKind::Error);
}

namespace detail {
QWidget* asWidget(QObject* object) { return qobject_cast<QWidget*>(object); }
}  // namespace detail

}  // namespace tabulo::utils_odoo_conn
