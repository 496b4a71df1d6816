#pragma once
// Collects what Qt says of the style sheets it reads while an object of this class lives: a
// property it does not know ("Unknown property font-color"), a sheet it cannot parse. Qt's
// other messages go on to the handler installed before. GUI thread only; one at a time.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace larkspan_testing {

class StyleSheetComplaints {
public:
    StyleSheetComplaints() {
        said().clear();
        previous() = qInstallMessageHandler(&StyleSheetComplaints::collect);
    }
    ~StyleSheetComplaints() {
        qInstallMessageHandler(previous());
        previous() = nullptr;
    }
    StyleSheetComplaints(const StyleSheetComplaints&) = delete;
    StyleSheetComplaints& operator=(const StyleSheetComplaints&) = delete;

    // What was said so far, each once, in order.
    QStringList complaints() const { return said(); }

private:
    static QStringList& said() {
        static QStringList messages;
        return messages;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QStringLiteral("Unknown property")) ||
            message.startsWith(QStringLiteral("Could not parse stylesheet")) ||
            message.startsWith(QStringLiteral("Could not parse application stylesheet"))) {
            if (!said().contains(message)) said().append(message);
            return;
        }
        if (previous()) previous()(type, context, message);
    }
};

}  // namespace larkspan_testing
