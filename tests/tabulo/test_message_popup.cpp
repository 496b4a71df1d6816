// The message popup, the display of a failed ERP call and the slot boundary, offscreen: windows
// are looked at through the presenter instead of being run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_popup.h"
#include "test_support.h"

using namespace tabulo::utils_odoo_conn;
using tabulo::rpc::OdooConnectionError;
using tabulo::rpc::OdooRpcError;
using tabulo::rpc::OdooServerError;
using tabulo_test::LogCapture;

namespace {

// What one presented popup showed.
struct Shown {
    QString title, label, detail, style;
    Qt::TextFormat labelFormat = Qt::AutoText;
    bool more = false, copy = false, autoClose = false;
    int autoCloseMsecs = 0;
    QWidget* parent = nullptr;
};

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        tabulo_test::app();
        setPopupPresenter([this](AdvancedErrorPopUP& p) {
            Shown s;
            s.title = p.windowTitle();
            s.label = p._messageShortError->text();
            s.labelFormat = p._messageShortError->textFormat();
            s.detail = p.lineEdit->toPlainText();
            s.style = p.styleSheet();
            s.more = p.moreButton != nullptr;
            s.copy = p.copyButton != nullptr;
            s.autoClose = p._autoCloseTimer && p._autoCloseTimer->isActive();
            s.autoCloseMsecs = p._autoCloseTimer ? p._autoCloseTimer->interval() : 0;
            s.parent = p.parentWidget();
            shown.push_back(s);
        });
    }
    void TearDown() override { setPopupPresenter({}); }
    std::vector<Shown> shown;
};

}  // namespace

TEST_F(PopupTest, ShortTextMoreAndCopyFollowTheLimit) {
    const QString exact(SHORT_TEXT_LIMIT, 'a');
    AdvancedErrorPopUP whole(nullptr, exact);
    EXPECT_EQ(whole._messageShortError->text(), exact);
    EXPECT_FALSE(whole._has_more);
    EXPECT_EQ(whole.moreButton, nullptr);
    EXPECT_EQ(whole.copyButton, nullptr);

    const QString longer = exact + "b";
    AdvancedErrorPopUP cut(nullptr, longer);
    EXPECT_EQ(cut._messageShortError->text(), exact + "...");
    EXPECT_TRUE(cut._has_more);
    ASSERT_NE(cut.moreButton, nullptr);
    ASSERT_NE(cut.copyButton, nullptr);
    EXPECT_EQ(cut.copyButton->toolTip(), "Copy the whole message (Ctrl+C)");
    EXPECT_EQ(cut.lineEdit->toPlainText(), longer);
    EXPECT_EQ(cut.lineEdit->maximumHeight(), 0);
    cut.moreButton->click();
    EXPECT_TRUE(cut._lineEditVisible);
    EXPECT_GE(cut.lineEdit->minimumWidth(), 600);
    cut.moreButton->click();
    EXPECT_FALSE(cut._lineEditVisible);
    EXPECT_EQ(cut.lineEdit->maximumWidth(), 0);
    EXPECT_EQ(cut.maximumSize(), QSize(1200, 250));
}

// A message of several lines, with a header or without, shows every line once the window has
// sized itself: the label gets the height its wrapped text needs at the width it has.
TEST_F(PopupTest, TheWindowSizesItselfToTheWholeMessage) {
    const QString sentence =
        "The drawing frame.fdrw was not saved: its model frame.fasm is open read-only in the CAD. Save the model "
        "first, then upload the drawing again. The other 11 documents were uploaded.";
    struct Case {
        QString body, header;
    };
    for (const Case& c : {Case{sentence, ""}, Case{QString(400, 'x'), sentence}}) {
        AdvancedErrorPopUP popup(nullptr, c.body, "ERROR", c.header);
        popup.show();
        QApplication::processEvents();
        popup.resizeMe();
        QApplication::processEvents();
        QLabel* label = popup._messageShortError;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.header.toStdString();
        EXPECT_LE(popup.height(), 250);
    }
}

// A header with a word longer than the window's line (a mapping function's label naming one of
// Inventor's prefixed properties) breaks inside it: every line fits the label, none is cut at the
// window's edge; short words are left whole, and Copy gives the header as it was.
TEST_F(PopupTest, AHeaderWithAWordLongerThanTheLineBreaksInsideIt) {
    const QString header = "PropertiesForDesignTrackingPropertiesEnum.kPartNumberDesignTrackingProperties -> "
                           "description_picking to ERP failed: it did not end within 5 s and was stopped";
    AdvancedErrorPopUP popup(nullptr, "detail", "ERROR", header);
    popup.show();
    QApplication::processEvents();
    popup.resizeMe();
    QApplication::processEvents();
    QLabel* label = popup._messageShortError;
    const QFontMetrics metrics(label->font());
    const int room = label->contentsRect().width();
    for (const QString& word : label->text().split(QChar(0x200B)))
        for (const QString& piece : word.split(' '))
            EXPECT_LE(metrics.horizontalAdvance(piece), room) << piece.toStdString();
    EXPECT_TRUE(label->text().contains("description_picking")) << "a short word stays whole";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    popup.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), header + "\n\ndetail") << "the header as it was, and the detail";
}

// A header longer than the window holds (a clone's refusal listing every file already in the
// work space) shows its beginning and says that More holds the rest: laid out whole, its first
// and last lines were cut off the window, which ran past the screen's bottom.
TEST_F(PopupTest, AHeaderTooLongForTheWindowShowsItsBeginningAndMoreTheRest) {
    QStringList paragraphs;
    for (int i = 0; i < 14; ++i)
        paragraphs << QString("part%1.ipt is already in the PWS\n/tmp/cad/part%1.ipt would be saved as "
                              "/tmp/pws/part%1.ipt, and a file of that name is already in the PWS.")
                          .arg(i);
    const QString header = paragraphs.join("\n\n");
    AdvancedErrorPopUP popup(nullptr, "<p>" + header.toHtmlEscaped() + "</p>", "ERROR", header);
    popup.show();
    QApplication::processEvents();
    popup.resizeMe();
    QApplication::processEvents();
    QLabel* label = popup._messageShortError;
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the header is cut";
    EXPECT_LE(popup.height(), 250);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(popup.frameGeometry()));
    EXPECT_TRUE(label->text().startsWith("part0.ipt is already in the PWS")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith("More shows the whole message.")) << label->text().toStdString();
    ASSERT_NE(popup.moreButton, nullptr);
    popup.copyMessage();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("part13.ipt would be saved as")) << "Copy takes it whole";
    // A refusal of a few paragraphs, as Odoo words one, stays whole.
    const QString refusal =
        "You are not allowed to create 'Product Variant' (product.product) records.\n\nThis operation is allowed for "
        "the following groups:\n\t- Extra Rights/Product Creation\n\t- Inventory/Administrator\n\t- "
        "Manufacturing/Administrator\n\nContact your administrator to request access if necessary.";
    AdvancedErrorPopUP whole(nullptr, QString(400, 't'), "ERROR", refusal);
    EXPECT_EQ(whole._messageShortError->text(), refusal);
}

TEST_F(PopupTest, TypesPickColourTitleAndAutoClose) {
    struct Case {
        const char* type;
        const char* style;
        const char* title;
        bool autoClose;
    };
    for (const Case& c : std::vector<Case>{{"ERROR", "background-color:'#f44336';", "Error !!", false},
                                           {"warning", "background-color:'#ffb600';", "Warning !!", true},
                                           {"Warning", "background-color:'#ffb600';", "Warning !!", true},
                                           {"INFO", "background-color:'#5bd3ff';", "Info !!", true},
                                           {"custom", "background-color:'white';", "Custom !!", false}}) {
        AdvancedErrorPopUP p(nullptr, "body", c.type, "", 3000);
        EXPECT_EQ(p.styleSheet(), c.style) << c.type;
        EXPECT_EQ(p.windowTitle(), c.title) << c.type;
        EXPECT_EQ(p._autoCloseTimer != nullptr, c.autoClose) << c.type;
    }
    AdvancedErrorPopUP noTime(nullptr, "body", "INFO", "", 0);
    EXPECT_EQ(noTime._autoCloseTimer, nullptr);
    AdvancedErrorPopUP defaults(nullptr);
    EXPECT_EQ(defaults.windowTitle(), "Warning !!");
}

TEST_F(PopupTest, MoreOrCopyStopsTheAutoCloseForGood) {
    AdvancedErrorPopUP p(nullptr, QString(400, 'x'), "INFO", "", 3000);
    ASSERT_NE(p._autoCloseTimer, nullptr);
    EXPECT_TRUE(p._autoCloseTimer->isActive());
    EXPECT_EQ(p._autoCloseTimer->interval(), 3000);
    EXPECT_TRUE(p._autoCloseTimer->isSingleShot());
    p.showMore();
    p.showMore();
    EXPECT_FALSE(p._autoCloseTimer->isActive());

    AdvancedErrorPopUP q(nullptr, "short", "WARNING", "", 3000);
    q.copyMessage();
    EXPECT_FALSE(q._autoCloseTimer->isActive());
}

TEST_F(PopupTest, CopyPutsPlainTextWithTheHeader) {
    const QString body = "<p>" + QString(320, 'z') + "</p>";
    AdvancedErrorPopUP withHeader(nullptr, body, "ERROR", "Header line");
    EXPECT_EQ(withHeader._messageShortError->text(), "Header line");
    withHeader.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Header line\n\n" + QString(320, 'z'));

    AdvancedErrorPopUP headerInBody(nullptr, "Header line " + QString(320, 'y'), "ERROR", "Header line");
    headerInBody.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Header line " + QString(320, 'y'));

    // A short body beside a header is under More too, and copied with the header.
    AdvancedErrorPopUP shortWithHeader(nullptr, "short body", "ERROR", "Only this");
    EXPECT_NE(shortWithHeader.moreButton, nullptr);
    shortWithHeader.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Only this\n\nshort body");
    // A body the header says whole adds nothing: the header alone is copied.
    AdvancedErrorPopUP heldBody(nullptr, "Only this", "ERROR", "Only this");
    EXPECT_EQ(heldBody.moreButton, nullptr);
    heldBody.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Only this");

    AdvancedErrorPopUP markup(nullptr, "<b>bold</b> text");
    markup.copyMessage();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bold text");
}

// A notice's short message stays in sight under its header (the count of parts without a code
// under the explanation of what to do); an error's short body is its detail, as before.
TEST_F(PopupTest, ANoticesShortMessageShowsUnderItsHeader) {
    const QString header = "The view is now showing only those rows. Fill in the P.Code cells, then press Upload again.";
    for (const char* type : {"info", "WARNING"}) {
        AdvancedErrorPopUP notice(nullptr, "11 parts have no product code.", type, header);
        EXPECT_EQ(notice._messageShortError->text(), header);
        ASSERT_NE(notice._messageBody, nullptr) << type;
        EXPECT_EQ(notice._messageBody->text(), "11 parts have no product code.");
        EXPECT_EQ(notice.mainLayout->indexOf(notice._messageBody), 1) << "under the header, above the detail";
        notice.show();
        QApplication::processEvents();
        notice.resizeMe();
        EXPECT_TRUE(notice._messageBody->isVisible());
        EXPECT_GE(notice._messageBody->height(), notice._messageBody->heightForWidth(notice._messageBody->width()));
        notice.copyMessage();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), header + "\n\n11 parts have no product code.");
    }
    // A body of a few lines (the count of parts without a code and where their code is read
    // from) under a header of three is shown whole, whatever its last line's length.
    const QString upload = "The view is now showing only those rows. Fill in the P.Code cells, or use \"Assign name from "
                           "File Name\" from the right click menu, then press Upload again.";
    const QString hints[] = {
        "1 part has no product code.<br><br>Their code is read from the CAD property \"Subject\". To read it from "
        "another one, an administrator links that property to the product code in the Mapping (\"Options\" in your "
        "CAD, then \"Mapping...\").",
        "12 parts have no product code.<br><br>Their code is read from the CAD property \"Subject\". To read it from "
        "another one (such as \"Document Number\"), an administrator links that property to the product code in the "
        "Mapping (\"Options\" in your CAD, then \"Mapping...\").",
    };
    for (const QString& hint : hints) {
        AdvancedErrorPopUP told(nullptr, hint, "info", upload);
        ASSERT_NE(told._messageBody, nullptr);
        told.show();
        QApplication::processEvents();
        told.resizeMe();
        QApplication::processEvents();
        for (QLabel* label : {told._messageShortError, told._messageBody})
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    AdvancedErrorPopUP error(nullptr, "a detail", "ERROR", "The error");
    EXPECT_EQ(error._messageBody, nullptr);
    AdvancedErrorPopUP alone(nullptr, "no header", "info");
    EXPECT_EQ(alone._messageBody, nullptr);
    AdvancedErrorPopUP longer(nullptr, QString(400, 'x'), "info", "Header");
    EXPECT_EQ(longer._messageBody, nullptr) << "a long body is under More";
}

// An error's short body that its header does not hold (the place of a failed call, the kind of
// an error) is offered under More, as a long one is: without a More button it showed nowhere in
// the window. A body the header holds (the network's sentence under its heading) and an empty
// one add no button.
TEST_F(PopupTest, AnErrorsShortBodyTheHeaderDoesNotHoldIsUnderMore) {
    const QString sentence = "Odoo at 127.0.0.1:8069 does not answer: the server is stopped, or the address or the "
                             "port is wrong. (Connection refused)";
    struct Case {
        const char* name;
        QString body, header;
        bool more;
    };
    for (const Case& c : std::vector<Case>{
             {"the place of a refused call", "<b>product.product.write</b><pre>Access Denied</pre>", "Access Denied", true},
             {"the kind of an error", "<b>'type'</b>: RuntimeError<br><b>'message'</b>: boom<br>", "boom", true},
             {"the sentence under its heading", sentence, "The server cannot be reached\n\n" + sentence, false},
             {"a markup body the header holds", "<p>Access <b>Denied</b></p>", "Access Denied", false},
             {"no body", "", "The error", false}}) {
        SCOPED_TRACE(c.name);
        AdvancedErrorPopUP popup(nullptr, c.body, "ERROR", c.header);
        EXPECT_EQ(popup._messageShortError->text(), c.header) << "the header stands in the label";
        EXPECT_EQ(popup._messageBody, nullptr) << "an error's body is its detail";
        ASSERT_EQ(popup.moreButton != nullptr, c.more);
        EXPECT_EQ(popup.copyButton != nullptr, c.more);
        if (!c.more) continue;
        popup.show();
        QApplication::processEvents();
        popup.moreButton->click();
        QApplication::processEvents();
        popup.resizeMe();
        EXPECT_GT(popup.lineEdit->height(), 100) << "the detail opened";
        EXPECT_TRUE(popup.lineEdit->toPlainText().contains(c.name == std::string("the kind of an error") ? "RuntimeError"
                                                                                                         : "product.product.write"));
    }
}

// The detail opened under More keeps the window on its screen, frame and all, however low the
// window stood, and whenever the window system reports its size.
TEST_F(PopupTest, TheDetailKeepsTheWindowOnTheScreen) {
    QStringList lines;
    for (int i = 0; i < 60; ++i) lines << QString("[0] /work/pws/part_%1.fprt<br>Error:<br>refused<br>").arg(i);
    AdvancedErrorPopUP popup(nullptr, lines.join(""), "info", "File not updated to odoo");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    popup.show();
    QApplication::processEvents();
    popup.move(area.left() + 40, area.bottom() - popup.height() - 10);
    QApplication::processEvents();
    popup.showMore();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(popup._lineEditVisible);
    EXPECT_TRUE(area.contains(popup.frameGeometry())) << "the window at " << popup.frameGeometry().y() << "+"
                                                      << popup.frameGeometry().height() << " on " << area.height();
    EXPECT_GE(popup.lineEdit->height(), 120);
    // The window system reports the grown size only after the fit was made with the old one (a
    // window manager under load): the size it reports is fitted again.
    popup.move(area.left() + 40, area.bottom() - popup.height() / 2);
    QApplication::processEvents();
    ASSERT_FALSE(area.contains(popup.frameGeometry())) << "the late state this is about";
    popup.resize(popup.width() + 1, popup.height());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(popup.frameGeometry())) << "after the late size, at " << popup.frameGeometry().y() << "+"
                                                      << popup.frameGeometry().height() << " on " << area.height();
    // Its header, a few words, reads on one line beside More, not broken before its last word.
    QLabel* header = popup._messageShortError;
    EXPECT_EQ(header->heightForWidth(header->width()), header->heightForWidth(1000))
        << "the header wraps at " << header->width() << " pixels";
}

TEST_F(PopupTest, PopFunctionsLogAtTheirTypesLevel) {
    LogCapture log;
    popMessage(nullptr, "plain notice");
    popWarning(nullptr, "careful", 3000);
    popInfo(nullptr, "done");
    popMessage(nullptr, "odd", "custom", "Head");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].title, "Info !!");
    EXPECT_FALSE(shown[0].autoClose);
    EXPECT_EQ(shown[1].title, "Warning !!");
    EXPECT_TRUE(shown[1].autoClose);
    EXPECT_EQ(shown[3].label, "Head");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("INFO|"), std::string::npos);
    EXPECT_NE(lines[1].find("WARNING|"), std::string::npos);
    EXPECT_NE(lines[1].find("[popMessage] careful"), std::string::npos);
    EXPECT_NE(lines[3].find("DEBUG|"), std::string::npos);
}

TEST_F(PopupTest, PopErrorHeadsWithTheServersWordsOrTheText) {
    popError(nullptr, std::runtime_error("disk full"));
    popError(nullptr, OdooServerError("refused", "res.partner", "write", 1, "Traceback\nAccessError: no"));
    popError(nullptr, OdooServerError("refused", "res.partner", "write", "", "x"));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].label, "disk full");
    EXPECT_EQ(shown[0].title, "Error !!");
    EXPECT_FALSE(shown[0].autoClose);
    EXPECT_TRUE(shown[0].detail.contains("disk full"));
    // A refusal heads with the server's message, never with a status number or a traceback.
    EXPECT_EQ(shown[1].label, "refused");
    EXPECT_EQ(shown[2].label, "refused");
}

// Server text is shown as text: markup in a fault, a summary or an error's words never renders.
TEST_F(PopupTest, ServerTextIsNeverReadAsMarkup) {
    const std::string hostile = "<b>bold</b> <img src='file:///etc/passwd'> & \"q\"";
    OdooServerError error("Server said " + hostile, "res.partner", "write<x>", 2, "Traceback\nUserError: " + hostile);
    ASSERT_TRUE(showRpcError(nullptr, error));
    popError(nullptr, std::runtime_error(hostile));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].labelFormat, Qt::PlainText);
    EXPECT_EQ(shown[0].label.toStdString(), "Server said " + hostile);
    EXPECT_TRUE(shown[0].detail.contains(QString::fromStdString(hostile))) << shown[0].detail.toStdString();
    EXPECT_TRUE(shown[0].detail.startsWith("res.partner.write<x>"));
    EXPECT_EQ(shown[1].labelFormat, Qt::PlainText);
    EXPECT_EQ(shown[1].label.toStdString(), hostile);
    EXPECT_TRUE(shown[1].detail.contains(QString::fromStdString(hostile)));
    EXPECT_EQ(escapeHtml("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#x27;&amp;&#x27;&lt;/a&gt;");
}

TEST_F(PopupTest, RpcErrorWindowHeadsWithTheServersMessageAndKeepsTheRestInTheDetails) {
    QWidget parent;
    LogCapture log;
    OdooServerError shortOne("no access", "", "", 2, "AccessError: short");
    EXPECT_TRUE(showRpcError(&parent, shortOne));
    OdooServerError longOne("no access", "product.product", "write", 2, "Traceback\n" + std::string(400, 'x') + "\nAccessError: long");
    EXPECT_TRUE(showRpcError(&parent, longOne));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].label, "no access");
    EXPECT_TRUE(shown[0].more) << "the short details are offered, not hidden";
    EXPECT_TRUE(shown[0].detail.startsWith("no access")) << "an empty place leaves the bold part empty";
    EXPECT_TRUE(shown[0].detail.contains("AccessError: short")) << "the fault text stays in the details";
    EXPECT_EQ(shown[0].parent, &parent);
    EXPECT_EQ(shown[1].label, "no access");
    EXPECT_TRUE(shown[1].more);
    EXPECT_TRUE(shown[1].detail.startsWith("product.product.write"));
    EXPECT_EQ(log.matching("ERROR|").size(), 4u) << "one line of showRpcError, one of the popup, each";
    EXPECT_EQ(log.matching("[showRpcError]").size(), 2u);
}

// A call of a window's own (a list's search, a form's button) that found its database gone says
// so in the user's words with the server's address, as the commands do, not PostgreSQL's refusal.
TEST_F(PopupTest, ADatabaseGoneIsSaidInTheUsersWordsWhereverTheCallWasMade) {
    OdooServerError gone("connection to server on socket \"/var/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  "
                         "database \"plm\" does not exist",
                         "product.product", "search");
    gone.setServerUrl("http://127.0.0.1:8069/jsonrpc");
    EXPECT_TRUE(showRpcError(nullptr, gone));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "Odoo at 127.0.0.1:8069 no longer has the database \"plm\": ask the server's administrator");
    EXPECT_FALSE(shown[0].detail.contains("socket")) << shown[0].detail.toStdString();
}

TEST_F(PopupTest, RpcErrorOffTheGuiThreadIsOnlyLogged) {
    LogCapture log;
    bool result = true;
    QThread* worker = QThread::create([&] { result = showRpcError(nullptr, OdooConnectionError("unreachable")); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_FALSE(result);
    EXPECT_TRUE(shown.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR|"), std::string::npos);
    EXPECT_NE(lines[0].find("[showRpcError]"), std::string::npos);
}

namespace {

class Form : public QWidget {
public:
    int calls = 0;
    bool lastFlag = false;
    void buttonClicked() { ++calls; }
    void withFlag(bool checked) {
        ++calls;
        lastFlag = checked;
    }
    int failing() { throw OdooServerError("refused", "m", "f", 3, "UserError: refused"); }
    void failingConnection() { throw OdooConnectionError("down"); }
    void failingPlainly() { throw std::logic_error("a bug"); }
};

// A slot with an optional flag: called with the flag when the signal has one, else without.
struct Defaulted {
    std::vector<int>* log;
    void operator()() const { log->push_back(-1); }
    void operator()(bool b) const { log->push_back(b ? 1 : 0); }
};

}  // namespace

TEST_F(PopupTest, BoundaryHandsTheSlotTheArgumentsItTakes) {
    Form form;
    QPushButton button;
    button.setCheckable(true);
    QObject::connect(&button, &QPushButton::clicked, &form, rpcErrorBoundary(&form, &Form::buttonClicked));
    QObject::connect(&button, &QPushButton::clicked, &form, rpcErrorBoundary(&form, &Form::withFlag));
    button.click();
    EXPECT_EQ(form.calls, 2);
    EXPECT_TRUE(form.lastFlag);

    std::vector<int> seen;
    auto wrapped = rpcErrorBoundary(&form, Defaulted{&seen});
    wrapped(true, 7);
    wrapped();
    EXPECT_EQ(seen, (std::vector<int>{1, -1}));

    std::vector<std::string> all;
    auto variadic = rpcErrorBoundary(&form, [&all](auto&&... args) { (all.push_back(std::to_string(args)), ...); });
    variadic(1, 2, 3);
    EXPECT_EQ(all, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(PopupTest, BoundaryShowsErpErrorsOnceAndPassesOthers) {
    Form form;
    auto failing = rpcErrorBoundary(&form, &Form::failing);
    const std::optional<int> answer = failing();
    EXPECT_FALSE(answer.has_value());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent, &form);
    EXPECT_EQ(shown[0].label, "refused");

    rpcErrorBoundary(&form, &Form::failingConnection)();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_THROW(rpcErrorBoundary(&form, &Form::failingPlainly)(), std::logic_error);
    EXPECT_EQ(shown.size(), 2u);

    QObject notAWidget;
    rpcErrorBoundary(&notAWidget, [] { throw OdooRpcError("plain"); })();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].parent, nullptr);
}

TEST_F(PopupTest, ExceptionManagementShowsMessageTextAndTraceback) {
    exceptionManagement(std::runtime_error("broken <b>"));
    exceptionManagement(std::runtime_error("x"), "Saving failed");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].detail.startsWith(": broken <b> \n Traceback")) << shown[0].detail.toStdString();
    EXPECT_TRUE(shown[1].detail.startsWith("Saving failed: x")) << shown[1].detail.toStdString();
    EXPECT_EQ(shown[0].title, "Error !!");
}
