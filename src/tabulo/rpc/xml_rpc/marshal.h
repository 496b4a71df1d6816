#pragma once
// XML-RPC marshalling of JSON values: requests written with Qt's XML stream writer, answers
// read by the decoder of xml_answer.h straight from the bytes. Texts go out as <string>,
// whole numbers as <int> (32-bit, as the standard allows), others as <double>, null as <nil/>
// when allowed, binary data as <base64>. Answers decode every standard type and the <nil/>,
// <i8> and namespaced extensions servers send; a date-time comes back as its ISO text.
#include <string>

#include "common/value.h"

namespace tabulo::rpc {
class BodyStream;
}

namespace tabulo::rpc::xml_rpc {

// The request body of one call. Throws ValueError for a value XML-RPC cannot carry.
std::string dumpsCall(const std::string& method, const common::Value& params, bool allowNil);

// The one value a response carries. Throws XmlRpcFault for a fault response and ResponseError
// for a body that is not a well-formed XML-RPC response.
common::Value loadsResponse(const std::string& body);
// The same of a body read as it arrives.
common::Value loadsResponse(BodyStream& body);

}  // namespace tabulo::rpc::xml_rpc
