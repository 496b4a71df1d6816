/*
 * Builds the XML text of an XML-RPC call from JSON values, and turns a decoded answer back into a
 * value or an exception. A request goes through one short-lived writer that walks the parameters
 * recursively and appends to a byte array as it goes. A value the format cannot carry throws in
 * the middle of that walk, so the half-written text is dropped and no caller gets a partial
 * request. Answers are parsed elsewhere; here a fault is told apart from a result.
 */
#include "tabulo/rpc/xml_rpc/marshal.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

#include "common/pycompat.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/rpc/xml_rpc/xml_answer.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"

namespace tabulo::rpc::xml_rpc {

using common::Value;

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short; bytes that are
// not valid UTF-8 become replacement characters.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class Writer {
public:
    // Keeps a pointer to `out` and writes into it directly, so the array must outlive the writer.
    Writer(QByteArray& out, bool allowNil) : xml_(&out), allowNil_(allowNil) {}

    void call(const std::string& method, const Value& params) {
        xml_.writeStartDocument();
        nl();
        xml_.writeStartElement("methodCall");
        nl();
        xml_.writeTextElement("methodName", qs(method));
        nl();
        xml_.writeStartElement("params");
        nl();
        // Each item of `params` becomes one positional parameter, in order; an empty list still
        // writes the params element, with no param in it.
        for (const auto& param : params) {
            xml_.writeStartElement("param");
            nl();
            value(param);
            xml_.writeEndElement();
            nl();
        }
        xml_.writeEndElement();
        nl();
        xml_.writeEndElement();
        nl();
        xml_.writeEndDocument();
    }

private:
    // Line breaks go only between elements, so a scalar's own text is never changed by them.
    void nl() { xml_.writeCharacters("\n"); }

    void typed(const char* type, const QString& text) {
        xml_.writeStartElement("value");
        xml_.writeTextElement(type, text);
        xml_.writeEndElement();
        nl();
    }

    // Only checks the range; the caller writes the number. Taking a long double lets one check
    // serve signed and unsigned input: 2147483647 passes, 2147483648 throws.
    void integer(long double v) {
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
            throw ValueError("int exceeds XML-RPC limits");
    }

    // Lists and maps call this again for what they hold, so a null or a too large integer at any
    // level fails the whole call.
    void value(const Value& v) {
        switch (v.type()) {
            case Value::value_t::null:
                if (!allowNil_) throw ValueError("cannot marshal None unless allow_none is enabled");
                xml_.writeStartElement("value");
                xml_.writeEmptyElement("nil");
                xml_.writeEndElement();
                nl();
                break;
            case Value::value_t::boolean:
                typed("boolean", v.get<bool>() ? "1" : "0");
                break;
            case Value::value_t::number_integer:
                integer(static_cast<long double>(v.get<int64_t>()));
                typed("int", QString::number(v.get<int64_t>()));
                break;
            case Value::value_t::number_unsigned:
                integer(static_cast<long double>(v.get<uint64_t>()));
                typed("int", QString::number(v.get<uint64_t>()));
                break;
            case Value::value_t::number_float: {
                const double d = v.get<double>();
                typed("double", qs(common::pycompat::floatRepr(d)));
                break;
            }
            case Value::value_t::string:
                typed("string", qs(v.get_ref<const std::string&>()));
                break;
            case Value::value_t::binary: {
                const auto& bytes = v.get_binary();
                const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
                // Base64 is plain ASCII, so reading it as Latin-1 loses nothing: the bytes 1 and 2
                // go out as "AQI=".
                typed("base64", QString::fromLatin1(raw.toBase64()));
                break;
            }
            case Value::value_t::array:
                xml_.writeStartElement("value");
                xml_.writeStartElement("array");
                xml_.writeStartElement("data");
                nl();
                for (const auto& item : v) value(item);
                xml_.writeEndElement();
                xml_.writeEndElement();
                xml_.writeEndElement();
                nl();
                break;
            case Value::value_t::object:
                xml_.writeStartElement("value");
                xml_.writeStartElement("struct");
                nl();
                for (auto it = v.begin(); it != v.end(); ++it) {
                    xml_.writeStartElement("member");
                    nl();
                    xml_.writeTextElement("name", qs(it.key()));
                    nl();
                    value(it.value());
                    xml_.writeEndElement();
                    nl();
                }
                xml_.writeEndElement();
                xml_.writeEndElement();
                nl();
                break;
            case Value::value_t::discarded:
                throw ValueError("cannot marshal a discarded value");
        }
    }

    QXmlStreamWriter xml_;
    bool allowNil_;
};

}  // namespace

std::string dumpsCall(const std::string& method, const Value& params, bool allowNil) {
    QByteArray out;
    Writer writer(out, allowNil);
    writer.call(method, params);
    return out.toStdString();
}

namespace {

// Both decoders accept a fault only when its value is a struct, which the lookups by key rely on.
// A missing code becomes null and a missing string an empty text.
Value valueOf(XmlRpcAnswer&& answer) {
    if (answer.fault)
        throw XmlRpcFault(answer.value.value("faultCode", Value(nullptr)), answer.value.value("faultString", Value("")));
    // The value is a member, not a local, so without the move the whole answer would be copied.
    return std::move(answer.value);
}

}  // namespace

Value loadsResponse(const std::string& body) { return valueOf(decodeXmlRpcAnswer(body)); }

// When the fast reader gives up midway here, the slower one continues from what was already read,
// rather than from a complete text held by the caller.
Value loadsResponse(BodyStream& body) { return valueOf(decodeXmlRpcAnswer(body)); }

}  // namespace tabulo::rpc::xml_rpc
