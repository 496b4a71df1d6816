/*
 * Turns view XML into a tree of elements and back. parseArch keeps the open elements on a stack,
 * so that each new one is hung under the innermost; a parent owns its children, which point back
 * to it without owning it. clone and wrap build separate trees with those back pointers set
 * afresh, and toXml walks a tree recursively to write it out.
 */
#include "tabulo/views/parser/arch.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tabulo::views::parser {

namespace {

std::string archTooDeepText(const char* what) {
    return std::string(what) + " nests elements deeper than " + std::to_string(kMaxArchDepth) + " levels";
}

}  // namespace

ArchDepthGuard::ArchDepthGuard(int& depth, const char* what) : depth_(depth) {
    // The check stands before the count: a constructor that throws gets no destructor call, so a
    // count raised first would never be lowered again. Depths 0 to 127 pass and become 1 to 128;
    // the next level throws.
    if (depth_ >= kMaxArchDepth) throw ArchParseError(archTooDeepText(what));
    ++depth_;
}

bool ArchElement::has(std::string_view name) const { return find(name) != nullptr; }

const std::string* ArchElement::find(std::string_view name) const {
    for (const auto& [k, v] : attributes)
        if (k == name) return &v;
    return nullptr;
}

std::string ArchElement::attr(std::string_view name, std::string_view fallback) const {
    if (const std::string* v = find(name)) return *v;
    return std::string(fallback);
}

std::unique_ptr<ArchElement> ArchElement::clone() const {
    auto copy = std::make_unique<ArchElement>();
    copy->tag = tag;
    copy->attributes = attributes;
    copy->text = text;
    copy->tail = tail;
    for (const auto& child : children) {
        auto c = child->clone();
        // clone leaves the parent of its own result null, so it is set here, to the copy and not
        // to the original's parent.
        c->parent = copy.get();
        copy->children.push_back(std::move(c));
    }
    return copy;
}

std::unique_ptr<ArchElement> ArchElement::wrap(std::string tag, const ArchElement& child) {
    auto holder = std::make_unique<ArchElement>();
    holder->tag = std::move(tag);
    auto c = child.clone();
    c->parent = holder.get();
    holder->children.push_back(std::move(c));
    return holder;
}

namespace {

void writeElement(QXmlStreamWriter& writer, const ArchElement& element) {
    writer.writeStartElement(QString::fromStdString(element.tag));
    for (const auto& [name, value] : element.attributes)
        writer.writeAttribute(QString::fromStdString(name), QString::fromStdString(value));
    if (!element.text.empty()) writer.writeCharacters(QString::fromStdString(element.text));
    for (const auto& child : element.children) {
        writeElement(writer, *child);
        // A tail belongs after the element's end, so the parent writes it; the tail of the element
        // toXml starts from is left out.
        if (!child->tail.empty()) writer.writeCharacters(QString::fromStdString(child->tail));
    }
    writer.writeEndElement();
}

}  // namespace

std::string ArchElement::toXml() const {
    QString out;
    QXmlStreamWriter writer(&out);
    writeElement(writer, *this);
    return out.toStdString();
}

std::string ArchElement::repr() const {
    std::string out = "<" + tag;
    if (const std::string* name = find("name")) out += " name='" + *name + "'";
    return out + ">";
}

std::unique_ptr<ArchElement> parseArch(std::string_view utf8) {
    QXmlStreamReader reader(QByteArray(utf8.data(), qsizetype(utf8.size())));
    std::unique_ptr<ArchElement> root;
    std::vector<ArchElement*> stack;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            throw ArchParseError("the view definition carries a document type declaration, which is not accepted");
        case QXmlStreamReader::EntityReference:
            throw ArchParseError("the view definition refers to an entity that is not declared");
        case QXmlStreamReader::StartElement: {
            // The stack holds the elements open now: with 128 open a 129th is refused before it is
            // built, which also bounds the recursion of clone and toXml.
            if (stack.size() >= size_t(kMaxArchDepth)) throw ArchParseError(archTooDeepText("the view definition"));
            auto element = std::make_unique<ArchElement>();
            element->tag = reader.name().toString().toStdString();
            for (const auto& a : reader.attributes())
                element->attributes.emplace_back(a.qualifiedName().toString().toStdString(), a.value().toString().toStdString());
            ArchElement* raw = element.get();
            if (stack.empty()) {
                if (root) throw ArchParseError("the view definition has more than one root element");
                root = std::move(element);
            } else {
                element->parent = stack.back();
                stack.back()->children.push_back(std::move(element));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (stack.empty()) break;
            // With x before a child b and y after it, x goes to the open element's text and y to
            // the tail of b. Both are appended to, since a comment can split a run of characters
            // into several tokens.
            if (stack.back()->children.empty())
                stack.back()->text += reader.text().toString().toStdString();
            else
                stack.back()->children.back()->tail += reader.text().toString().toStdString();
            break;
        default:
            break;
        }
    }
    // An XML error also ends the loop, so it is looked for here; the elements read until then are
    // freed with root as the exception leaves.
    if (reader.hasError())
        throw ArchParseError("the view definition is not well-formed XML: " + reader.errorString().toStdString() +
                             " (line " + std::to_string(reader.lineNumber()) + ")");
    if (!root) throw ArchParseError("the view definition is empty");
    return root;
}

}  // namespace tabulo::views::parser
