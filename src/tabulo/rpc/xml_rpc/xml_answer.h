#pragma once
// Decodes an XML-RPC response straight from its bytes into the value, as they arrive. A direct
// reader takes responses in the layout servers write in one pass, building the value as it goes;
// anything else goes to a pull reader of the XML that XML-RPC uses (elements, text, character
// references, the five predefined entities, CDATA, comments and processing instructions),
// which checks that the document is well formed. A document type declaration, any other
// entity, bad base64 and nesting deeper than the limit of answers are refused, never read past
// in silence. Both make the same value of what they both take.
#include <optional>
#include <string_view>

#include "common/value.h"

namespace tabulo::rpc {
class BodyStream;
}

namespace tabulo::rpc::xml_rpc {

struct XmlRpcAnswer {
    common::Value value;  // the one parameter, or the fault's struct
    bool fault = false;
};

// Throws ResponseError ("The answer is not a valid XML-RPC response: ...") for a body that is
// not a well-formed XML-RPC response.
XmlRpcAnswer decodeXmlRpcAnswer(std::string_view body);

// The same of a body read as it arrives: the same answer, or the same error (line and all), as
// of the whole body. The direct reader keeps no more of the text than the item it is on; where
// it leaves, the pull reader takes over with what it read so far, holding the rest of the body.
// Throws ResponseError, and SocketError for a failed exchange.
XmlRpcAnswer decodeXmlRpcAnswer(BodyStream& body);

// The two routes of decodeXmlRpcAnswer on their own. The direct reader answers none for a body
// it leaves to the pull reader; the pull reader throws ResponseError.
std::optional<XmlRpcAnswer> readXmlRpcAnswerDirectly(std::string_view body);
XmlRpcAnswer readXmlRpcAnswerChecked(std::string_view body);

}  // namespace tabulo::rpc::xml_rpc
