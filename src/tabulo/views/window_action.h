#pragma once
// The window action a server method answers (Odoo's "ir.actions.act_window", as a form's button
// gets it back from the method it calls), opened as Odoo's own client opens it: the form of the
// record it names, else the list of its model's records under its domain, each record's form
// opened from the list by a double click.
#include <cstdint>
#include <string>

#include "common/value.h"

class QString;
class QWidget;

namespace tabulo::objects {
class ViewConnector;
}
namespace tabulo::rpc {
class RpcConnection;
}

namespace tabulo::views {

class TemplateFormView;

// Whether `answer` is a window action over a model.
bool isWindowAction(const common::Value& answer);

// Opens the window of a window action (modal, through runRecordDialog) and answers true; false
// for any other answer, which opens nothing. A domain that is not a list (a text to be evaluated
// by the server's client) opens nothing either. Read-only, the records it shows open read-only.
bool openWindowAction(objects::ViewConnector& connector, const common::Value& action, QWidget* parent = nullptr,
                      bool readOnly = false);

// The action an arch button of type "action" names, read as Odoo's own client reads it: its
// `name` is the action's database id (the server writes the id into the arch), its kind read
// from ir.actions.actions. A window action comes whole, in the shape a method answers one (its
// domain evaluated over the record `recordId`, as the action's `active_id`); any other kind (a
// client action, a report) as its id, kind and name. A name that is no id, or an id the server
// holds no action of, answers an object with an empty kind.
common::Value readButtonAction(rpc::RpcConnection& rpc, const std::string& name, const common::Value& recordId);

// What a button of type "action" says when its action is none the client shows (a page of
// Odoo's web client, as the bill's "BoM Overview" is): `name`, the action's or the button's.
std::string unshownActionMessage(const std::string& name);

// What the title of a window that shows a record the user may not change ends with.
inline constexpr char READ_ONLY_TITLE[] = " - read only";

// Shows `form` for reading only: its fields take no change, and the windows its buttons open
// show their records read-only as well.
void showReadOnly(TemplateFormView& form);

// The record's form in a record dialog titled `title`; Ok writes what the user changed (nothing
// when nothing changed), Cancel nothing. Read-only, the form's fields take no change and Close
// alone ends the dialog, which writes nothing.
void editRecordInDialog(objects::ViewConnector& connector, const std::string& model, int64_t id, const QString& title,
                        QWidget* parent = nullptr, bool readOnly = false);

}  // namespace tabulo::views
