#pragma once
// What of the chatter panels' file the markup benchmark reaches (not for use elsewhere).
#include <string>

class QTextEdit;

namespace tabulo::objects::chatter_detail {

// The read-only box a message's or an activity's html is shown in, through the inert document.
QTextEdit* htmlBox(const std::string& html);

}  // namespace tabulo::objects::chatter_detail
