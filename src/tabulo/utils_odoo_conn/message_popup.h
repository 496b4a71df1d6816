#pragma once
// The library's one message window and the functions through which the application shows an
// error, a warning or a notice: a short text in bold, a long body cut at 300 characters and
// offered whole under More, with Copy beside it; information and warnings may close by
// themselves, errors wait for the user. Then the display of a failed ERP call, once, from the
// widget slot where the user's action ended, and the wrapper that puts slots behind it.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

#include "tabulo/rpc/errors.h"
#include "tabulo/utils_odoo_conn/message_kind.h"

namespace tabulo::utils_odoo_conn {

// The message types that may close by themselves.
inline const std::vector<std::string> AUTO_CLOSE_TYPES = {"INFO", "WARNING"};
// The characters of a body the short text shows; a longer body is offered under More.
inline constexpr int SHORT_TEXT_LIMIT = 300;
// Lines of a header the window shows at most; a longer one is cut there, and More holds it whole.
inline constexpr int HEADER_LINES = 10;

class AdvancedErrorPopUP : public QDialog {
    Q_OBJECT
public:
    // Builds the window without showing it. `mess_type` is a message kind's word in any letter
    // case ("ERROR", "WARNING", "INFO", messageKindOf) or any other word (white, no auto close). A header, when given, is the
    // short text, shown as plain text. `auto_close_msecs` above 0 closes an INFO or a WARNING
    // by itself unless the user opens More or copies first.
    explicit AdvancedErrorPopUP(QWidget* parent, const QString& messageBody = {}, const QString& mess_type = "warning",
                                const QString& short_text_header = {}, int auto_close_msecs = 0);

    // Stops the auto-close timer for good.
    void stopAutoClose();
    // Opens the detail when it is closed, closes it when it is open.
    void showMore();
    // Resizes the window to its minimum size hint, kept on its screen.
    void resizeMe();
    // Keeps the window, frame included, inside its screen's free area: moved up or left, and
    // made smaller when it could not fit at all.
    void keepOnScreen();
    // Puts the message on the clipboard as plain text.
    void copyMessage();

protected:
    // While the detail is open, a new size keeps the window on the screen again.
    void resizeEvent(QResizeEvent* event) override;

public:

    QVBoxLayout* mainLayout = nullptr;
    QTextEdit* lineEdit = nullptr;  // the whole body, as HTML; zero size until More opens it
    QLabel* _messageShortError = nullptr;
    QLabel* _messageBody = nullptr;  // a notice's short body under its header; none otherwise
    QString _short_text_header;
    // The body is offered under More: it is long, or short beside a header that does not hold it.
    bool _has_more = false;
    bool _lineEditVisible = false;
    QTimer* _autoCloseTimer = nullptr;
    QPushButton* moreButton = nullptr;  // only when _has_more
    QToolButton* copyButton = nullptr;  // only when _has_more
    QPushButton* closeButton = nullptr;
};

// How popMessage runs its window. The default runs it modally (exec) and returns when it closes;
// tests hand in one that looks at the window and closes it. An empty function restores the
// default.
using PopupPresenter = std::function<void(AdvancedErrorPopUP&)>;
void setPopupPresenter(PopupPresenter presenter);

// Shows a message and returns when its window closes; logs it at the level of its type.
void popMessage(QWidget* parent, const std::string& ex, const std::string& msg_type = "info",
                const std::string& short_text_header = "", int auto_close_msecs = 0);
// The same for a message of the kind.
void popMessage(QWidget* parent, const std::string& ex, MessageKind kind, const std::string& short_text_header = "",
                int auto_close_msecs = 0);
void popWarning(QWidget* parent, const std::string& ex, int auto_close_msecs = 0);
void popInfo(QWidget* parent, const std::string& ex, int auto_close_msecs = 0);
// Shows an error: headed by its fault code when it carries one, else by its text; its
// traceback, with every value escaped, as the detail.
void popError(QWidget* parent, const std::exception& ex);

// Asks a yes/no question and is true only for Yes. The text is shown as it is, never as markup:
// it often carries file names and the server's words.
bool askQuestion(QWidget* parent, const QString& title, const QString& text,
                 QMessageBox::StandardButton defaultButton = QMessageBox::No);

// "&", "<", ">", '"' and "'" as character references, in one pass.
std::string escapeHtml(const std::string& text);
// The error and the errors it was raised while handling as HTML, every value escaped.
std::string htmlTracebackEscaped(const std::exception& ex);

// Tells the user that a call to Odoo failed: what Odoo said as the header (userText: its
// message in its own words, which is the summary for any error but a server's refusal), the
// place of the call and those words (escaped) as the detail, then the server's traceback or
// the whole fault text when it says more. Only on the GUI thread of a running application;
// anywhere else it only logs. True when a window was shown.
// The summary alone (the fault's last line) read "Contact your administrator to request access
// if necessary." for every access refusal and "Field: Name (name)" for a missing field: the
// window would not say what was refused.
bool showRpcError(QWidget* parent, const rpc::OdooRpcError& error);

// The plain-text traceback of an error and the errors it was raised while handling, the first
// error first.
std::string textTraceback(const std::exception& ex);

// A report of an error being handled: its traceback on standard output and in the log, and an
// error popup with `message`, ": ", its text and its traceback.
void exceptionManagement(const std::exception& ex, const std::string& message = "");

namespace detail {
QWidget* asWidget(QObject* object);

template <class Receiver, class Slot, class Tuple, size_t... I>
constexpr bool acceptsPrefix(std::index_sequence<I...>) {
    if constexpr (std::is_member_function_pointer_v<Slot>)
        return std::is_invocable_v<Slot&, Receiver*, std::tuple_element_t<I, Tuple>...>;
    else
        return std::is_invocable_v<Slot&, std::tuple_element_t<I, Tuple>...>;
}
// The number of leading arguments the slot takes: the most it can be called with.
template <class Receiver, class Slot, class Tuple, size_t N>
constexpr size_t acceptedCount() {
    if constexpr (N == 0 || acceptsPrefix<Receiver, Slot, Tuple>(std::make_index_sequence<N>()))
        return N;
    else
        return acceptedCount<Receiver, Slot, Tuple, N - 1>();
}
template <class Receiver, class Slot, class Tuple, size_t... I>
decltype(auto) invokePrefix(Receiver* receiver, Slot& slot, Tuple& args, std::index_sequence<I...>) {
    if constexpr (std::is_member_function_pointer_v<Slot>)
        return std::invoke(slot, receiver, std::get<I>(std::move(args))...);
    else
        return std::invoke(slot, std::get<I>(std::move(args))...);
}
}  // namespace detail

// Wraps a widget's slot: an OdooRpcError it raises is shown once through showRpcError with the
// receiver as parent (none when the receiver is no widget) and goes no further; every other
// error passes. The slot gets as many of the signal's arguments as it takes. `slot` is a member
// function of the receiver's class or any callable; the wrapper answers the slot's result (as
// an optional, empty after an ERP error) or nothing.
//   connect(button, &QPushButton::clicked, this, rpcErrorBoundary(this, &Form::save));
template <class Receiver, class Slot>
auto rpcErrorBoundary(Receiver* receiver, Slot slot) {
    return [receiver, slot = std::move(slot)](auto&&... args) mutable {
        auto packed = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
        using Tuple = decltype(packed);
        constexpr size_t n = detail::acceptedCount<Receiver, Slot, Tuple, sizeof...(args)>();
        static_assert(detail::acceptsPrefix<Receiver, Slot, Tuple>(std::make_index_sequence<n>()),
                      "the slot cannot be called with the signal's arguments");
        using Result = decltype(detail::invokePrefix(receiver, slot, packed, std::make_index_sequence<n>()));
        auto parent = [receiver]() -> QWidget* {
            if constexpr (std::is_base_of_v<QObject, Receiver>)
                return detail::asWidget(const_cast<std::remove_const_t<Receiver>*>(receiver));
            else
                return nullptr;
        };
        try {
            if constexpr (std::is_void_v<Result>) {
                detail::invokePrefix(receiver, slot, packed, std::make_index_sequence<n>());
                return;
            } else {
                return std::optional<std::decay_t<Result>>(
                    detail::invokePrefix(receiver, slot, packed, std::make_index_sequence<n>()));
            }
        } catch (const rpc::OdooRpcError& error) {
            showRpcError(parent(), error);
            if constexpr (!std::is_void_v<Result>) return std::optional<std::decay_t<Result>>();
        }
    };
}

}  // namespace tabulo::utils_odoo_conn
