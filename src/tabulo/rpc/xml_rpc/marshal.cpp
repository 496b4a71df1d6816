#include "tabulo/rpc/xml_rpc/marshal.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

#include "common/pycompat.h"
#include "tabulo/rpc/transport.h"
#include "tabulo/rpc/xml_rpc/xml_rpc.h"

namespace tabulo::rpc::xml_rpc {

using common::Value;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

class Writer {
public:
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
    void nl() { xml_.writeCharacters("\n"); }

    void typed(const char* type, const QString& text) {
        xml_.writeStartElement("value");
        xml_.writeTextElement(type, text);
        xml_.writeEndElement();
        nl();
    }

    void integer(long double v) {
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
            throw ValueError("int exceeds XML-RPC limits");
    }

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

class Reader {
public:
    explicit Reader(const std::string& body)
        : xml_(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()))) {
        xml_.setNamespaceProcessing(false);
    }

    Value response() {
        nextElement();
        expect("methodResponse");
        nextElement();
        if (name() == "fault") {
            nextElement();
            expect("value");
            const Value fault = value();
            if (!fault.is_object()) fail("a fault that is not a struct");
            throw XmlRpcFault(fault.value("faultCode", Value(nullptr)), fault.value("faultString", Value("")));
        }
        expect("params");
        nextElement();
        expect("param");
        nextElement();
        expect("value");
        Value result = value();
        while (!xml_.atEnd()) xml_.readNext();
        if (xml_.hasError()) fail("broken document");
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        std::string text = "The answer is not a valid XML-RPC response: " + what;
        if (xml_.hasError()) text += " (" + xml_.errorString().toStdString() + ")";
        text += " at line " + std::to_string(xml_.lineNumber());
        throw ResponseError(text);
    }

    // The local name of the current element, a namespace prefix ("ex:nil") dropped.
    QString name() const {
        const QString q = xml_.qualifiedName().toString();
        const auto colon = q.indexOf(':');
        return colon < 0 ? q : q.mid(colon + 1);
    }

    void expect(const char* element) {
        if (!xml_.isStartElement() || name() != QLatin1String(element)) fail(std::string("expected <") + element + ">");
    }

    // Moves to the next start element; fails at the end of the document or on an error.
    void nextElement() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement()) return;
            if (xml_.isEndElement()) fail("unexpected </" + xml_.qualifiedName().toString().toStdString() + ">");
        }
        fail("unexpected end");
    }

    // At <value>: reads it whole and stands on its end element.
    Value value() {
        QString text;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isCharacters()) {
                text += xml_.text();
            } else if (xml_.isEndElement()) {
                return text.toStdString();  // <value>text</value>: a string
            } else if (xml_.isStartElement()) {
                Value v = typed();
                // Skip to </value>.
                while (!xml_.atEnd()) {
                    xml_.readNext();
                    if (xml_.isEndElement()) return v;
                    if (xml_.isStartElement()) fail("two types in one <value>");
                }
                break;
            }
        }
        fail("unterminated <value>");
    }

    Value typed() {
        const QString type = name();
        if (type == "string") return elementText().toStdString();
        if (type == "int" || type == "i4" || type == "i8" || type == "i1" || type == "i2" || type == "biginteger") {
            const QString t = elementText().trimmed();
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (ok) return static_cast<int64_t>(n);
            const qulonglong u = t.toULongLong(&ok);
            if (ok) return static_cast<uint64_t>(u);
            fail("bad integer " + t.toStdString());
        }
        if (type == "boolean") {
            const QString t = elementText().trimmed();
            if (t == "1") return true;
            if (t == "0") return false;
            fail("bad boolean " + t.toStdString());
        }
        if (type == "double" || type == "float" || type == "bigdecimal") {
            const QString t = elementText().trimmed();
            const auto d = common::pycompat::parseFloat(t.toStdString());
            if (!d) fail("bad double " + t.toStdString());
            return *d;
        }
        if (type == "nil") {
            skipElement();
            return nullptr;
        }
        if (type == "dateTime.iso8601") return elementText().trimmed().toStdString();
        if (type == "base64") {
            const QByteArray raw = QByteArray::fromBase64(elementText().toLatin1());
            return Value::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()));
        }
        if (type == "array") {
            Value items = Value::array();
            nextElement();
            expect("data");
            while (!xml_.atEnd()) {
                xml_.readNext();
                if (xml_.isStartElement()) {
                    expect("value");
                    items.push_back(value());
                } else if (xml_.isEndElement()) {
                    break;  // </data>
                }
            }
            skipToEnd();  // </array>
            return items;
        }
        if (type == "struct") {
            Value members = Value::object();
            while (!xml_.atEnd()) {
                xml_.readNext();
                if (xml_.isStartElement()) {
                    expect("member");
                    std::string key;
                    Value v;
                    bool hasValue = false;
                    while (!xml_.atEnd()) {
                        xml_.readNext();
                        if (xml_.isStartElement()) {
                            if (name() == "name") {
                                key = elementText().toStdString();
                            } else {
                                expect("value");
                                v = value();
                                hasValue = true;
                            }
                        } else if (xml_.isEndElement()) {
                            break;  // </member>
                        }
                    }
                    if (!hasValue) fail("a member without value");
                    members[key] = std::move(v);
                } else if (xml_.isEndElement()) {
                    break;  // </struct>
                }
            }
            return members;
        }
        fail("unknown type <" + type.toStdString() + ">");
    }

    QString elementText() {
        const QString t = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) fail("bad element text");
        return t;
    }

    void skipElement() { xml_.skipCurrentElement(); }

    void skipToEnd() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement()) return;
        }
    }

    QXmlStreamReader xml_;
};

}  // namespace

std::string dumpsCall(const std::string& method, const Value& params, bool allowNil) {
    QByteArray out;
    Writer writer(out, allowNil);
    writer.call(method, params);
    return out.toStdString();
}

Value loadsResponse(const std::string& body) {
    Reader reader(body);
    return reader.response();
}

}  // namespace tabulo::rpc::xml_rpc
