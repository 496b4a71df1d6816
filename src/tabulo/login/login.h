#pragma once
// The login dialogs: the base dialog over the login form (fields, pages, styles), the two-page
// dialog that connects an ERP connector's RPC connection (server, database list, user,
// company, stored login file) and the splash that greets a successful login.
//
// The dialogs are built in two phases, construct and build(), so that a derived dialog's
// hooks run; create() does both.
//
// Next and Login talk to the server on a worker thread of the dialog's own, one call at a time:
// the window stays drawn and answers meanwhile, Next and Login are disabled until the answer
// comes, and an answer that comes after Back or Cancel (or after a newer click) is dropped. The
// dialog's exec() returns when the login is done, as before: a Login that succeeds shows its
// splash for its time on a timer and is accepted once the splash has closed, its buttons
// disabled meanwhile. The silent login with the stored login file at construction stays on the
// calling thread (no window is shown yet).
#include <QDialog>
#include <QPointer>
#include <QSplashScreen>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/value.h"
#include "tabulo/login/ui_login.h"

class QLabel;
class QProgressBar;
class QThreadPool;

namespace tabulo {
class MainConnector;
}
namespace tabulo::rpc {
struct ConnectionValues;
}

namespace tabulo::login {

class RainbowMan;

namespace login_detail {
struct DatabasesAnswer;
struct LoginAnswer;
}  // namespace login_detail

class LoginDial : public QDialog, public Ui_dialog_login {
    Q_OBJECT
public:
    // `connType`: the connection type to preselect; `availableConnTypes`: those offered, in order.
    // The preselected type is the secure JSON-RPC rather than the library's "xmlrpc": a user who
    // keeps what the dialog offers does not send the password in the clear.
    explicit LoginDial(std::string connType = "secure-jsonrpc", std::vector<std::string> availableConnTypes = {});
    // The form, the styles, the frameless window, the wiring (setEvents), the progress bar and
    // the hidden company row; once.
    virtual void build();

    // The hook through which a derived dialog connects its signals; the base connects nothing.
    virtual void setEvents() {}
    void setStyleWidgets();
    // Fills the fields and shows the user page (logged) or the server page.
    virtual void initFields(bool userLogged, const std::string& userpass, const common::Value& serverPort,
                            const std::string& scheme, const std::string& serverIp, const std::string& username,
                            const std::string& dbName, const common::Value& dbList);
    void setCompanyHidden(bool hidden);
    // Shown in the middle of the screen unless placed already.
    void setVisible(bool visible) override;
    // Back: the server page, Login and Back hidden, Next shown.
    virtual void previousPage();
    virtual void cancelDial();
    // Copies the fields' texts, as shown, into the attributes below.
    void transferDbInfoFromInterface();
    // The scheme as the field shows it: what was typed, else the default it shows ("http").
    QString schemeShown() const;
    // What the server page says at once when the connection type and the scheme disagree: a
    // secure type connects over https whatever the scheme says. Empty when they agree.
    std::string schemeDisagreement() const;
    // What the server page notes when a plain connection type meets the scheme https: that it
    // is TLS too, and that the secure type is the one for https. Empty otherwise.
    std::string secureTypeHint() const;
    // The server page's line under the fields: `text` in red for a failure, else as a note;
    // hidden when empty.
    void showServerStatus(const std::string& text, bool failure);
    // The server page's line back to what the fields say (the disagreement, the hint of the
    // secure type, or nothing).
    void updateServerNote();
    // Gives the focus to the first field of the user page that still needs typing (the
    // database when none is listed, the login, the password), else to the password, with what
    // the field holds selected.
    void focusUserPage();

    std::vector<std::string> availableConnTypes;
    std::string connType;
    QProgressBar* progress = nullptr;
    // The server page's status line (added by the dialog, under the connection type).
    QLabel* label_server_status = nullptr;
    std::string dbName, username, userpass, serverIp, serverPort, scheme;

private:
    bool built_ = false;
};

class LoginDialComplete : public LoginDial {
    Q_OBJECT
public:
    // A built dialog over the connector's connection; construction may log in silently from
    // the stored login file. Throws what reading an unreadable stored login file throws.
    // `connType` defaults to the secure JSON-RPC for the reason LoginDial gives.
    // std::invalid_argument without a connector.
    static std::unique_ptr<LoginDialComplete> create(const std::string& connType = "secure-jsonrpc",
                                                     const common::Value& context = common::Value::object(),
                                                     const std::string& app_name = "Tabulo",
                                                     MainConnector* odooConnector = nullptr);

    explicit LoginDialComplete(const std::string& connType = "secure-jsonrpc",
                               const common::Value& context = common::Value::object(), std::string app_name = "Tabulo",
                               MainConnector* odooConnector = nullptr);
    // Waits for the call the worker has under way (its answer dropped), so that nothing of the
    // dialog's reaches the connection once it is gone.
    ~LoginDialComplete() override;
    void build() override;

    // Fills the company combo; true when the row is shown (the user has several companies).
    bool fillCompanies();
    void setLogged();
    void setNotLogged();
    // The silent login with the stored login file of `app_name`.
    void connectFromFile(const std::string& app_name = "fennix");
    void applyStoredCompany();
    void setEvents() override;
    void initFields();
    using LoginDial::initFields;
    // The wait box of Next, shown and still open.
    QDialog* showPleaseWaitDialog();
    // Logs in with the dialog's values; the connection's answer.
    bool loginWithUserDial();

    // Whether the dialog logged in, or replaced the connection's transport, since it was made.
    bool connectionTouched() const { return connectionTouched_; }
    // Whether Next or Login waits for the server's answer; both buttons are disabled meanwhile.
    bool waitingForServer() const { return waiting_; }
    // Whether the splash of a done Login shows: the dialog is accepted when it closes, and Next,
    // Login, Back and Cancel do nothing (and look disabled) meanwhile.
    bool greeting() const { return static_cast<bool>(splash_); }
    // The calls handed to the worker whose end has not come back to the window's thread yet,
    // those whose answer is dropped included.
    int callsUnderWay() const { return callsUnderWay_; }

    std::string app_name;
    MainConnector* odooConnector = nullptr;
    common::Value dbList = common::Value::array();
    common::Value companyId = false;

public Q_SLOTS:
    void hideCompanies();
    virtual void nextPage();
    virtual void acceptDial();
    void cancelDial() override;
    // The plain accept: the last step of a complete Login (a derived dialog may replace it).
    void accept() override;
    // Back drops the answer Next or Login waits for; so do Cancel and closing the window.
    void previousPage() override;
    void reject() override;

Q_SIGNALS:
    // A call handed to the worker came back to the window's thread, its answer taken or dropped.
    void callEnded();
    // The splash of a done Login closed, and the dialog was accepted.
    void splashClosed();

private:
    // Hands `call` to the dialog's worker; what it answers runs on the window's thread unless
    // Back, Cancel or a newer call came first. Next and Login are disabled meanwhile.
    void runOffThread(std::function<std::function<void()>()> call);
    void answerCame(int generation, const std::function<void()>& answer);
    void setWaiting(bool waiting);
    // Next and Login enabled unless a call is under way, all four buttons unless the splash shows.
    void enableButtons();
    // Drops the answer awaited: the wait box closes, the bar goes idle, Next and Login are enabled.
    void dropAnswer();
    // The rest of Next and of Login, with what the server answered. `typedServer`: the server
    // key of the address Next was clicked with.
    void databasesListed(const login_detail::DatabasesAnswer& answer, const std::string& typedServer);
    void loginAnswered(const login_detail::LoginAnswer& answer, const common::Value& chosenCompany);
    // The last steps of a Login that succeeded: the splash for its time, then accept. An error
    // of the splash is logged and the Login is accepted all the same.
    void showSplash();
    void splashFinished();
    // Logs the login about to be tried (without its password), marks the connection touched and
    // answers the values it is tried with: the first half of loginWithUserDial.
    rpc::ConnectionValues announceLogin();
    // The status line in red and the login fields marked, for a failed Login.
    void showLoginFailure(const std::string& text);
    // The words for a failed login: the network's for a failure to reach the server.
    // `answersPlainHttp`: the worker found that the server answers plain HTTP.
    std::string loginFailureText(bool answersPlainHttp) const;
    // The words for a failure to reach the server at `url`: the network's, led by what to choose
    // when a secure connection met a server that answers plain HTTP.
    std::string reachFailureText(const std::exception_ptr& error, const std::string& url,
                                 bool answersPlainHttp) const;
    // The server the dialog's password belongs to; after another is typed the password is
    // dropped rather than sent to it.
    std::string serverKey(const std::string& ip, const std::string& port) const;

    std::string passwordServer_;
    bool connectionTouched_ = false;
    // One thread, so that a Next after Back waits for the list the first Next still reads.
    std::unique_ptr<QThreadPool> worker_;
    int generation_ = 0;  // raised by each call handed to the worker and by Back and Cancel
    int callsUnderWay_ = 0;
    bool waiting_ = false;
    QPointer<QDialog> waitBox_;  // Next's "Please wait", while it is open
    std::unique_ptr<RainbowMan> splash_;  // the splash of a done Login, while it shows
    // Why the stored login did not log in at opening, in the user's words, when it is a cause
    // the user must act on (its database is gone); said on the page the dialog opens on.
    std::string storedLoginProblem_;
};

// The splash of a successful login: "rainbow_man.png" for about one second.
class RainbowMan : public QSplashScreen {
    Q_OBJECT
public:
    // `parent` is accepted and not used: the splash is a top-level window.
    explicit RainbowMan(QWidget* parent = nullptr);
    void show();
    // Keeps the splash on screen for its time, then hides and closes it and says finished();
    // without a picture, says it at once. It returns at once: the window's thread goes back to
    // its event loop, which paints the splash meanwhile (issue 86 asked that the login process
    // no events by hand, where the splash held its thread for the second and processed them).
    void progress();
    bool hasImage = false;
    // Where the picture is looked for, in order: beside the program ("src/images"), then the
    // library's images.
    static std::vector<std::string> imagePlaces();

Q_SIGNALS:
    // The splash is hidden and closed: its time is over, or it had no picture to show.
    void finished();

private:
    void end();
};

// How long the splash of a done Login shows.
inline constexpr std::chrono::milliseconds SPLASH_TIME{1000};

// How the connector runs its login dialog: exec unless a test hands in a runner of its own,
// which acts on the dialog (its slots) and answers its result. An empty function restores exec.
void setLoginDialogRunner(std::function<int(LoginDialComplete&)> runner);
int runLoginDialog(LoginDialComplete& dialog);

// How long the splash shows (SPLASH_TIME); tests may shorten it.
void setSplashTime(std::chrono::milliseconds time);

}  // namespace tabulo::login
