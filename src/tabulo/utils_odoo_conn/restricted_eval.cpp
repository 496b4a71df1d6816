/*
 * Evaluates Python-style expression texts against a scope of names in three stages: Lexer cuts the
 * text into tokens, Parser builds a Node tree by recursive descent, and Evaluator walks that tree
 * to an EvalValue. restrictedEval, restrictedFilterEval and restrictedDomainEval share one cache
 * of parsed trees. The latter two check the tree on each call before evaluating it, because a
 * cached tree does not record which of them it was parsed for. literalEval bypasses the cache and
 * accepts only literals. Refused input is reported by throwing EvalError.
 */
#include "tabulo/utils_odoo_conn/restricted_eval.h"

#include "tabulo/utils_odoo_conn/expr_dates.h"

#include <map>
#include <memory>
#include <mutex>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace tabulo::utils_odoo_conn {

// True, False and None stand here as plain values, although the parser already turns those words
// into constants; isCallableBuiltin filters them out by kind. A function added here also needs a
// branch in callBuiltin, or calling it ends in the "is not callable" error there.
const EvalScope MODIFIER_BUILTINS = {
    {"len", EvalValue::builtin("len")},       {"bool", EvalValue::builtin("bool")},
    {"str", EvalValue::builtin("str")},       {"int", EvalValue::builtin("int")},
    {"float", EvalValue::builtin("float")},   {"abs", EvalValue::builtin("abs")},
    {"min", EvalValue::builtin("min")},       {"max", EvalValue::builtin("max")},
    {"set", EvalValue::builtin("set")},       {"list", EvalValue::builtin("list")},
    {"tuple", EvalValue::builtin("tuple")},   {"sorted", EvalValue::builtin("sorted")},
    {"True", EvalValue::boolean(true)},       {"False", EvalValue::boolean(false)},
    {"None", EvalValue()}};

namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { End, Name, Int, Float, Str, Op };

// The type decides which field counts: text for names, operators and texts, i for Int, d for
// Float. End is the default so that Lexer::run can push an untouched token as the end mark.
struct Token {
    Tok type = Tok::End;
    std::string text;  // name, operator, or the decoded text of a text literal
    std::int64_t i = 0;
    double d = 0;
    // Byte offset of the token's first character, not a code point index.
    size_t pos = 0;
};

// Compares with ASCII ranges instead of calling isalpha, so the answer does not depend on the
// locale and a byte of a multi-byte UTF-8 character never counts as part of a name.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
// Line breaks count as blanks, so an expression may span several lines. toInt and toFloat strip
// this same set from the texts they convert.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Gives -1 for a character that is no hex digit; readText uses the same -1 for running out of
// text, so one test covers both.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Being noreturn, it can stand as the last statement of a function that returns a value.
[[noreturn]] void fail(const std::string& message) { throw EvalError(message); }

// Meant for one run: pos_ moves forward through the text and is not reset. The text is only viewed
// and must outlive run(), while the tokens own their strings and can outlive the lexer.
class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // Ends the list with exactly one End token, so the list is never empty; Parser::peek relies on
    // that. Each branch below either moves pos_ forward or throws, which is what makes the loop
    // finish.
    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
            Token t;
            t.pos = pos_;
            if (pos_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            const char c = s_[pos_];
            if (isNameStart(c)) {
                size_t end = pos_;
                while (end < s_.size() && isNameChar(s_[end])) ++end;
                std::string name(s_.substr(pos_, end - pos_));
                // A name that touches a quote is a literal prefix: u'a' reads as the text a, while
                // r'a' and b'a' are refused. With a blank between them, u 'a' becomes two tokens
                // and the parser rejects the second.
                if (end < s_.size() && (s_[end] == '\'' || s_[end] == '"')) {
                    if (name != "u" && name != "U")
                        fail("text literals with the prefix '" + name + "' are not allowed");
                    pos_ = end;
                    t.type = Tok::Str;
                    t.text = readText();
                } else {
                    pos_ = end;
                    t.type = Tok::Name;
                    t.text = std::move(name);
                }
            } else if (isDigit(c) || (c == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]))) {
                // A point counts as the start of a number only when a digit follows, so .5 is a
                // Float while the point in a.b stays an operator.
                readNumber(t);
            } else if (c == '\'' || c == '"') {
                t.type = Tok::Str;
                t.text = readText();
            } else {
                t.type = Tok::Op;
                t.text = readOperator();
            }
            out.push_back(std::move(t));
        }
    }

private:
    // Chooses the operator by looking one character ahead; n is a null character at the end of the
    // text. The refused pairs must be caught before a single character is taken, since otherwise
    // ** would reach the parser as two separate * tokens.
    std::string readOperator() {
        const char c = s_[pos_];
        const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
        auto two = [&](const char* op) {
            pos_ += 2;
            return std::string(op);
        };
        switch (c) {
            case '(': case ')': case '[': case ']': case '{': case '}': case ',': case '.':
            case '+': case '-': case '%':
                ++pos_;
                return std::string(1, c);
            case ':':
                if (n == '=') fail("assignment expressions are not allowed");
                ++pos_;
                return ":";
            case '*':
                if (n == '*') fail("the operator '**' is not allowed");
                ++pos_;
                return "*";
            case '/':
                if (n == '/') return two("//");
                ++pos_;
                return "/";
            case '<':
                if (n == '=') return two("<=");
                if (n == '<') fail("the operator '<<' is not allowed");
                ++pos_;
                return "<";
            case '>':
                if (n == '=') return two(">=");
                if (n == '>') fail("the operator '>>' is not allowed");
                ++pos_;
                return ">";
            case '=':
                if (n == '=') return two("==");
                ++pos_;
                return "=";  // a keyword argument's; anywhere else the parser refuses it
            case '!':
                if (n == '=') return two("!=");
                break;
            default:
                break;
        }
        // Plain char may be negative for bytes from 0x80 up, hence the cast. Such bytes and
        // control characters are reported by position, because one byte cut out of a UTF-8
        // character would make the message itself invalid text.
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code < 0x7F) fail(std::string("the character '") + c + "' is not allowed");
        fail("unexpected character at position " + std::to_string(pos_));
    }

    // Scans digits, an optional fraction and an optional exponent, then converts the slice. A
    // point or an exponent makes a Float even when the value is whole: 1e3 gives 1000.0. No sign
    // is read here; in -5 the minus is an operator that parseUnary applies to 5.
    void readNumber(Token& t) {
        const size_t start = pos_;
        bool isFloat = false;
        while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        const size_t intEnd = pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            isFloat = true;
            ++pos_;
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        bool negativeExponent = false;
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t p = pos_ + 1;
            if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) {
                negativeExponent = s_[p] == '-';
                ++p;
            }
            // An exponent mark needs at least one digit after its optional sign, so 1e and 1e+ are
            // refused.
            if (p >= s_.size() || !isDigit(s_[p])) fail("invalid number literal");
            while (p < s_.size() && isDigit(s_[p])) ++p;
            pos_ = p;
            isFloat = true;
        }
        // A number may not run into a name or a second point: 12ab and 1.2.3 fail here instead of
        // being split into two tokens.
        if (pos_ < s_.size() && (isNameChar(s_[pos_]) || s_[pos_] == '.'))
            fail("invalid number literal");
        const std::string_view lit = s_.substr(start, pos_ - start);
        if (!isFloat) {
            // 007 is refused, while 0 and 00 pass because they hold nothing but zeros.
            if (lit.size() > 1 && lit[0] == '0' && lit.find_first_not_of('0') != std::string_view::npos)
                fail("leading zeros in a number are not allowed");
            // A value beyond 64 bits comes back as an error, so 9223372036854775808 fails instead
            // of wrapping. The digits arrive without their sign, so the same digits after a minus
            // fail as well.
            auto r = std::from_chars(lit.data(), lit.data() + lit.size(), t.i);
            if (r.ec != std::errc()) fail("the integer " + std::string(lit) + " is out of range");
            t.type = Tok::Int;
            return;
        }
        (void)intEnd;
        std::string norm(lit);
        if (norm[0] == '.') norm.insert(norm.begin(), '0');
        auto r = std::from_chars(norm.data(), norm.data() + norm.size(), t.d);
        // from_chars uses one code for too large and too small and leaves t.d unchanged, so a
        // value is chosen by the sign of the exponent: 1e400 becomes infinity, 1e-400 becomes 0.0.
        if (r.ec == std::errc::result_out_of_range) {
            t.d = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (r.ec != std::errc() || r.ptr != norm.data() + norm.size()) {
            fail("invalid number literal");
        }
        t.type = Tok::Float;
    }

    // Starts on the opening quote and leaves pos_ just past the closing one. The other quote
    // character is ordinary inside, as in "it's". Bytes above ASCII are copied singly, which keeps
    // UTF-8 sequences whole because none of their bytes can equal a quote or a backslash.
    std::string readText() {
        const char quote = s_[pos_];
        // Only three equal quotes in a row are refused; an empty text of two quotes passes on to
        // the loop and ends there at once.
        if (pos_ + 2 < s_.size() && s_[pos_ + 1] == quote && s_[pos_ + 2] == quote)
            fail("triple-quoted texts are not allowed");
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated text literal");
            const char c = s_[pos_];
            if (c == quote) {
                ++pos_;
                return out;
            }
            // A raw line break may not stand inside a literal; it has to be written as an escape.
            if (c == '\n' || c == '\r') fail("unterminated text literal");
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= s_.size()) fail("unterminated text literal");
            const char e = s_[pos_ + 1];
            pos_ += 2;
            switch (e) {
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x':
                case 'u': {
                    const int digits = e == 'x' ? 2 : 4;
                    char32_t cp = 0;
                    for (int k = 0; k < digits; ++k) {
                        const int h = pos_ < s_.size() ? hexValue(s_[pos_]) : -1;
                        if (h < 0) fail(std::string("truncated \\") + e + " escape");
                        cp = cp * 16 + static_cast<char32_t>(h);
                        ++pos_;
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) fail("surrogate code points are not allowed");
                    out += encodeUtf8(std::u32string(1, cp));
                    break;
                }
                default:
                    // An unknown escape keeps its backslash, so \d stays two characters. Stepping
                    // back also sends a backslash before a line break into the
                    // unterminated-literal check above.
                    out += '\\';
                    --pos_;  // the character after the backslash is read as itself
                    break;
            }
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Syntax tree

struct Node;
using NodePtr = std::unique_ptr<Node>;

// One postfix step after an atom; kind tells which fields are filled. An Index keeps its single
// expression in args[0]. keywords and keywordValues run in step, entry k of one belonging to entry
// k of the other.
struct Trailer {
    enum Kind { Call, Index, Slice, Attr } kind = Call;
    std::vector<NodePtr> args;  // call arguments; the index
    std::vector<std::string> keywords;  // keyword arguments of a call: names, and their values
    std::vector<NodePtr> keywordValues;
    NodePtr lo, hi;             // slice bounds, null when left out
    std::string name;           // attribute
};

// The layout of kids depends on type. MapDisp alternates key and value; Cond holds body, test and
// else part in that order; Compare and Arith hold one more kid than ops; Primary holds its atom in
// kids[0], with the trailers applied left to right. Evaluator and the tree checks index by these
// layouts, so a change to one must be carried through all of them.
struct Node {
    enum Type { Const, Name, ListDisp, TupleDisp, SetDisp, MapDisp, Unary, Not, And, Or, Cond,
                Compare, Arith, Primary };
    Type type = Const;
    EvalValue value;
    std::string name;
    std::vector<NodePtr> kids;
    std::vector<std::string> ops;
    std::vector<Trailer> trailers;
};

NodePtr makeNode(Node::Type type) {
    auto n = std::make_unique<Node>();
    n->type = type;
    return n;
}

// Python keywords that have no role in this grammar. parseName refuses them, so none can become a
// Name node; the words the grammar does use are listed there.
const char* const kKeywords[] = {"as", "assert", "async", "await", "break", "class", "continue",
                                 "def", "del", "elif", "except", "finally", "for", "from",
                                 "global", "import", "lambda", "nonlocal", "pass", "raise",
                                 "return", "try", "while", "with", "yield"};

// One method per level of precedence, loosest first: conditional, or, and, not, comparison, sums,
// products, sign, primary, atom. Each method starts with i_ on its first token and leaves it
// behind the last token it took. For 1 + 2 * 3 the top node is the sum, with 1 and the product
// node as its kids.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    // The whole text must be one expression, so leftovers are an error: 1 2 fails at the second
    // literal, and a bare a, b fails at the comma.
    NodePtr parseAll() {
        if (peek().type == Tok::End) fail("empty expression");
        NodePtr n = parseExpr();
        if (peek().type != Tok::End) fail("unexpected " + describe(peek()) + " after the expression");
        return n;
    }

private:
    // Counts the nested parse calls now on the stack. Evaluator and the tree checks recurse over
    // the finished tree, so this bound limits their recursion too. Throwing from the constructor
    // skips the destructor and leaves the count raised, which has no effect because both users of
    // Parser drop it after a failure.
    struct DepthGuard {
        explicit DepthGuard(int& d) : depth(d) {
            if (++depth > kMaxExpressionDepth) fail("the expression is nested too deeply");
        }
        ~DepthGuard() { --depth; }
        int& depth;
    };

    // Clamps to the last token, the End mark, so looking ahead near the end needs no bounds check.
    // The list must hold at least one token, or size() - 1 would wrap around.
    const Token& peek(size_t ahead = 0) const {
        const size_t k = std::min(i_ + ahead, t_.size() - 1);
        return t_[k];
    }
    // The type test matters because a text literal '(' carries the same text as the operator. The
    // whole token is compared, so asking for < does not match <=.
    bool isOp(std::string_view op, size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tok::Op && t.text == op;
    }
    bool isWord(std::string_view w, size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Tok::Name && t.text == w;
    }
    void expectOp(std::string_view op) {
        if (!isOp(op)) fail("expected '" + std::string(op) + "' but found " + describe(peek()));
        ++i_;
    }
    static std::string describe(const Token& t) {
        switch (t.type) {
            case Tok::End: return "the end of the text";
            case Tok::Name: return "the name '" + t.text + "'";
            case Tok::Op: return "'" + t.text + "'";
            default: return "a literal";
        }
    }

    // The body comes before its condition, so it is parsed first and only becomes part of a Cond
    // when "if" follows. The else part recurses, which groups a if p else b if q else c as a if p
    // else (b if q else c). The test is read by parseOr, so a conditional there needs parentheses.
    NodePtr parseExpr() {
        DepthGuard g(depth_);
        NodePtr body = parseOr();
        if (!isWord("if")) return body;
        ++i_;
        NodePtr test = parseOr();
        if (!isWord("else")) fail("a conditional expression needs 'else'");
        ++i_;
        NodePtr orelse = parseExpr();
        auto n = makeNode(Node::Cond);
        n->kids.push_back(std::move(body));
        n->kids.push_back(std::move(test));
        n->kids.push_back(std::move(orelse));
        return n;
    }

    // One or more operands joined by the keyword `word` ("or", "and").
    NodePtr parseKeywordChain(const char* word, Node::Type type, NodePtr (Parser::*operand)()) {
        NodePtr first = (this->*operand)();
        // A lone operand is handed up unwrapped, here and in the other levels. isLiteralTree and
        // the sign check of checkDomainTree depend on this, as they look for a Const directly at a
        // given place.
        if (!isWord(word)) return first;
        // a or b or c becomes one node with three kids, not nested pairs, so a long chain adds no
        // depth.
        auto n = makeNode(type);
        n->kids.push_back(std::move(first));
        while (isWord(word)) {
            ++i_;
            n->kids.push_back((this->*operand)());
        }
        return n;
    }
    NodePtr parseOr() { return parseKeywordChain("or", Node::Or, &Parser::parseAnd); }
    NodePtr parseAnd() { return parseKeywordChain("and", Node::And, &Parser::parseNot); }

    // The operand falls through to parseComparison, so not a == b negates the whole comparison.
    // Repeated "not" recurses, hence the guard.
    NodePtr parseNot() {
        if (!isWord("not")) return parseComparison();
        DepthGuard g(depth_);
        ++i_;
        auto n = makeNode(Node::Not);
        n->kids.push_back(parseNot());
        return n;
    }

    // The comparison operator at the cursor, consumed; empty when there is none.
    std::string comparisonOp() {
        static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
        for (const char* op : ops)
            if (isOp(op)) {
                ++i_;
                return op;
            }
        if (isWord("in")) {
            ++i_;
            return "in";
        }
        // Both words are needed: in a not b nothing is consumed, and the leftover "not" is refused
        // further up.
        if (isWord("not") && isWord("in", 1)) {
            i_ += 2;
            return "not in";
        }
        if (isWord("is")) {
            ++i_;
            // "not" right after "is" belongs to the operator, so a is not b does not read as a is
            // (not b).
            if (isWord("not")) {
                ++i_;
                return "is not";
            }
            return "is";
        }
        return {};
    }

    // A chain stays in one node: 1 < x < 5 has the ops < and < over the kids 1, x and 5. That lets
    // Evaluator compute x once and compare it on both sides.
    NodePtr parseComparison() {
        NodePtr first = parseArith();
        std::string op = comparisonOp();
        if (op.empty()) return first;
        auto n = makeNode(Node::Compare);
        n->kids.push_back(std::move(first));
        while (!op.empty()) {
            n->ops.push_back(op);
            n->kids.push_back(parseArith());
            op = comparisonOp();
        }
        return n;
    }

    // Operands joined, left to right, by any of `ops`.
    NodePtr parseOperatorChain(std::initializer_list<const char*> ops, NodePtr (Parser::*operand)()) {
        auto atOp = [&] {
            for (const char* op : ops)
                if (isOp(op)) return true;
            return false;
        };
        NodePtr first = (this->*operand)();
        if (!atOp()) return first;
        // Kept flat as well: 10 - 3 - 2 is one node with three kids, which Evaluator folds from
        // the left to 5. ops[k] stands between kids[k] and kids[k + 1].
        auto n = makeNode(Node::Arith);
        n->kids.push_back(std::move(first));
        while (atOp()) {
            n->ops.push_back(peek().text);
            ++i_;
            n->kids.push_back((this->*operand)());
        }
        return n;
    }
    NodePtr parseArith() { return parseOperatorChain({"+", "-"}, &Parser::parseTerm); }
    NodePtr parseTerm() { return parseOperatorChain({"*", "/", "//", "%"}, &Parser::parseUnary); }

    // A sign binds tighter than a product and looser than a trailer: -a * b is (-a) * b, and -x[0]
    // negates the item. The sign is not folded into the constant, so -5 is a Unary node over a
    // Const; the tree checks look for that shape.
    NodePtr parseUnary() {
        if (!isOp("-") && !isOp("+")) return parsePrimary();
        DepthGuard g(depth_);
        auto n = makeNode(Node::Unary);
        n->ops.push_back(peek().text);
        ++i_;
        n->kids.push_back(parseUnary());
        return n;
    }

    // Gathers the run of calls, subscripts and attributes after an atom in reading order on a
    // single node: a.get('k')[0] has the trailers Attr, Call and Index.
    NodePtr parsePrimary() {
        NodePtr atom = parseAtom();
        std::vector<Trailer> trailers;
        for (;;) {
            if (isOp("(")) {
                ++i_;
                Trailer tr;
                tr.kind = Trailer::Call;
                while (!isOp(")")) {
                    if (isOp("*")) fail("star arguments are not allowed");
                    // A name followed by = starts a keyword argument. The lexer makes == one
                    // token, so f(a == 1) still passes a positional comparison.
                    if (peek().type == Tok::Name && isOp("=", 1)) {
                        const std::string keyword = peek().text;
                        if (keyword[0] == '_') fail("names beginning with an underscore are not allowed");
                        for (const auto& seen : tr.keywords)
                            if (seen == keyword) fail("keyword argument repeated: " + keyword);
                        i_ += 2;
                        tr.keywords.push_back(keyword);
                        tr.keywordValues.push_back(parseExpr());
                    } else {
                        if (!tr.keywords.empty()) fail("positional argument follows keyword argument");
                        tr.args.push_back(parseExpr());
                    }
                    if (isOp("=")) fail("expected an argument name before '='");
                    // After a comma the loop tests for the closing parenthesis again, so f(a,) is
                    // accepted, while f(,) fails in parseExpr.
                    if (!isOp(",")) break;
                    ++i_;
                }
                expectOp(")");
                trailers.push_back(std::move(tr));
            } else if (isOp("[")) {
                ++i_;
                Trailer tr;
                tr.kind = Trailer::Index;
                NodePtr lo;
                // Whether this is an index or a slice shows only after the first expression, so it
                // waits in lo. x[:] leaves both bounds null and x[1:] only the upper one; x[]
                // fails because no expression can start with a bracket that closes.
                if (!isOp(":")) lo = parseExpr();
                if (isOp(":")) {
                    ++i_;
                    tr.kind = Trailer::Slice;
                    tr.lo = std::move(lo);
                    if (!isOp("]")) {
                        if (isOp(":")) fail("slices with a step are not allowed");
                        tr.hi = parseExpr();
                    }
                    if (isOp(":")) fail("slices with a step are not allowed");
                } else {
                    tr.args.push_back(std::move(lo));
                }
                if (isOp(",")) fail("subscripts with several items are not allowed");
                expectOp("]");
                trailers.push_back(std::move(tr));
            } else if (isOp(".")) {
                ++i_;
                if (peek().type != Tok::Name) fail("expected a name after '.'");
                Trailer tr;
                tr.kind = Trailer::Attr;
                tr.name = peek().text;
                // Together with the same test for keyword arguments and in parseName, this keeps
                // names such as __class__ out of the tree.
                if (tr.name[0] == '_') fail("names beginning with an underscore are not allowed");
                ++i_;
                trailers.push_back(std::move(tr));
            } else {
                break;
            }
        }
        if (trailers.empty()) return atom;
        auto n = makeNode(Node::Primary);
        n->kids.push_back(std::move(atom));
        n->trailers = std::move(trailers);
        return n;
    }

    NodePtr constant(EvalValue v) {
        auto n = makeNode(Node::Const);
        n->value = std::move(v);
        return n;
    }

    NodePtr parseAtom() {
        const Token& t = peek();
        switch (t.type) {
            case Tok::End: fail("unexpected end of the expression");
            case Tok::Int: ++i_; return constant(EvalValue::integer(t.i));
            case Tok::Float: ++i_; return constant(EvalValue::real(t.d));
            case Tok::Str: {
                // Neighbouring literals join into one: 'a' 'b' gives ab. The End token stops the
                // loop at the latest.
                std::string joined;
                while (peek().type == Tok::Str) joined += t_[i_++].text;
                return constant(EvalValue::text(std::move(joined)));
            }
            case Tok::Name: return parseName();
            case Tok::Op: break;
        }
        if (isOp("(")) return parseParen();
        if (isOp("[")) return parseDisplay(Node::ListDisp, "]");
        if (isOp("{")) return parseBraces();
        fail("unexpected " + describe(t));
    }

    NodePtr parseName() {
        const std::string name = peek().text;
        ++i_;
        // These three become constants before any lookup, so an entry of the same name in the
        // caller's scope has no effect.
        if (name == "True") return constant(EvalValue::boolean(true));
        if (name == "False") return constant(EvalValue::boolean(false));
        if (name == "None") return constant(EvalValue());
        static const char* const operators[] = {"and", "or", "not", "in", "is", "if", "else"};
        for (const char* w : operators)
            if (name == w) fail("unexpected '" + name + "'");
        for (const char* w : kKeywords)
            if (name == w) fail("'" + name + "' is not allowed");
        if (name[0] == '_') fail("names beginning with an underscore are not allowed");
        auto n = makeNode(Node::Name);
        n->name = name;
        return n;
    }

    // The comma makes the tuple, not the parentheses: (a) returns a itself, (a,) is a tuple of one
    // and () an empty tuple.
    NodePtr parseParen() {
        // Parentheses around an expression use two levels of the depth limit, this one and the one
        // parseExpr takes inside.
        DepthGuard g(depth_);
        ++i_;
        if (isOp(")")) {
            ++i_;
            return makeNode(Node::TupleDisp);
        }
        NodePtr first = parseExpr();
        if (isOp(")")) {
            ++i_;
            return first;
        }
        auto n = makeNode(Node::TupleDisp);
        n->kids.push_back(std::move(first));
        while (isOp(",")) {
            ++i_;
            if (isOp(")")) break;
            n->kids.push_back(parseExpr());
        }
        expectOp(")");
        return n;
    }

    NodePtr parseDisplay(Node::Type type, std::string_view close) {
        DepthGuard g(depth_);
        ++i_;
        auto n = makeNode(type);
        while (!isOp(close)) {
            if (isOp("*")) fail("unpacking is not allowed");
            n->kids.push_back(parseExpr());
            // expectOp would refuse the word too, but only with a message about a missing bracket.
            if (isWord("for")) fail("comprehensions are not allowed");
            if (!isOp(",")) break;
            ++i_;
        }
        expectOp(close);
        return n;
    }

    // What follows the first expression decides: a colon makes a mapping, anything else a set.
    // Empty braces are an empty mapping, as in Python.
    NodePtr parseBraces() {
        DepthGuard g(depth_);
        ++i_;
        if (isOp("}")) {
            ++i_;
            return makeNode(Node::MapDisp);
        }
        if (isOp("*")) fail("unpacking is not allowed");
        NodePtr first = parseExpr();
        if (isWord("for")) fail("comprehensions are not allowed");
        if (!isOp(":")) {
            auto n = makeNode(Node::SetDisp);
            n->kids.push_back(std::move(first));
            while (isOp(",")) {
                ++i_;
                if (isOp("}")) break;
                n->kids.push_back(parseExpr());
            }
            if (isWord("for")) fail("comprehensions are not allowed");
            expectOp("}");
            return n;
        }
        auto n = makeNode(Node::MapDisp);
        // Each round begins with a key already parsed in first and the cursor where its colon must
        // be, so {1: 2, 3} fails at the closing brace. Key and value are pushed next to each
        // other, which keeps the number of kids even.
        for (;;) {
            expectOp(":");
            n->kids.push_back(std::move(first));
            n->kids.push_back(parseExpr());
            if (isWord("for")) fail("comprehensions are not allowed");
            if (!isOp(",")) break;
            ++i_;
            if (isOp("}")) break;
            if (isOp("*")) fail("unpacking is not allowed");
            first = parseExpr();
        }
        expectOp("}");
        return n;
    }

    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Arithmetic

[[noreturn]] void unsupported(const std::string& op, const EvalValue& a, const EvalValue& b) {
    fail("unsupported operand type(s) for " + op + ": '" + kindName(a) + "' and '" + kindName(b) + "'");
}

void floatDivmod(double vx, double wx, double& floordiv, double& mod) {
    mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod != 0.0) {
        if ((wx < 0) != (mod < 0)) {
            mod += wx;
            div -= 1.0;
        }
    } else {
        // A zero remainder still takes the divisor's sign, which fmod would have taken from the
        // dividend.
        mod = std::copysign(0.0, wx);
    }
    if (div != 0.0) {
        floordiv = std::floor(div);
        // div should be whole already, but rounding in the division can leave it just under an
        // integer; floor alone would then land one too low.
        if (div - floordiv > 0.5) floordiv += 1.0;
    } else {
        // Keeps the sign of a zero quotient, taken from the true quotient: 0.0 // -2.0 gives -0.0.
        floordiv = std::copysign(0.0, vx / wx);
    }
}

// Applies one step of an Arith chain. The operand kinds are tried in order: dates, joining of
// texts or sequences, two integers, and finally floats for a mixed pair.
EvalValue binaryOp(const std::string& op, const EvalValue& a, const EvalValue& b) {
    using K = EvalValue::Kind;
    // Must come before the number test below, which would refuse date operands. An empty result
    // means the pair is not a matter for dates.
    if (auto dated = dateBinary(op, a, b)) return *dated;
    if (op == "+") {
        if (a.kind() == K::Text && b.kind() == K::Text) return EvalValue::text(a.asText() + b.asText());
        // Both sides must be of the same kind, so a list and a tuple cannot be joined and end in
        // unsupported().
        if (a.isSequence() && a.kind() == b.kind()) {
            EvalItems joined = a.items();
            joined.insert(joined.end(), b.items().begin(), b.items().end());
            return a.kind() == K::List ? EvalValue::list(std::move(joined)) : EvalValue::tuple(std::move(joined));
        }
    }
    if (!a.isNumber() || !b.isNumber()) unsupported(op, a, b);
    if (a.isIntLike() && b.isIntLike()) {
        const std::int64_t x = a.asInt(), y = b.asInt();
        std::int64_t r = 0;
        if (op == "+") {
            // Integers here have 64 bits, and signed overflow is undefined in C++, so each
            // operation is checked and refuses instead of wrapping.
            if (__builtin_add_overflow(x, y, &r)) fail("integer overflow");
            return EvalValue::integer(r);
        }
        if (op == "-") {
            if (__builtin_sub_overflow(x, y, &r)) fail("integer overflow");
            return EvalValue::integer(r);
        }
        if (op == "*") {
            if (__builtin_mul_overflow(x, y, &r)) fail("integer overflow");
            return EvalValue::integer(r);
        }
        // The three operators left here all divide, so one zero test serves them.
        if (y == 0) fail(op == "/" ? "division by zero" : "integer division or modulo by zero");
        // Division of two integers gives a float even when it comes out even: 6 / 3 is 2.0.
        if (op == "/") return EvalValue::real(static_cast<double>(x) / static_cast<double>(y));
        // This quotient does not fit into 64 bits, and C++ leaves both / and % undefined for it.
        // The remainder is known to be 0; the quotient is an overflow.
        if (x == std::numeric_limits<std::int64_t>::min() && y == -1) {
            if (op == "%") return EvalValue::integer(0);
            fail("integer overflow");
        }
        // C++ truncates towards zero, while the result here is floored. For -7 and 2, q is -3 and
        // m is -1; the signs of m and y differ, so q becomes -4 and m becomes 1.
        std::int64_t q = x / y, m = x % y;
        if (m != 0 && ((m < 0) != (y < 0))) {
            q -= 1;
            m += y;
        }
        return EvalValue::integer(op == "//" ? q : m);
    }
    const double x = a.asFloat(), y = b.asFloat();
    if (op == "+") return EvalValue::real(x + y);
    if (op == "-") return EvalValue::real(x - y);
    if (op == "*") return EvalValue::real(x * y);
    // Covers /, // and %, and also catches -0.0, which compares equal to 0.0.
    if (y == 0.0) fail("float division by zero");
    if (op == "/") return EvalValue::real(x / y);
    double q = 0, m = 0;
    floatDivmod(x, y, q, m);
    return EvalValue::real(op == "//" ? q : m);
}

// ---------------------------------------------------------------------------------------------
// Built-ins

bool isCallableBuiltin(std::string_view name) {
    const auto it = MODIFIER_BUILTINS.find(name);
    return it != MODIFIER_BUILTINS.end() && it->second.kind() == EvalValue::Kind::Builtin;
}

// Copies the elements into a new list, so callers may reorder or move them. A text yields one text
// per code point, not per byte, and a mapping yields its keys without the values.
EvalItems elementsOf(const EvalValue& v) {
    using K = EvalValue::Kind;
    switch (v.kind()) {
        case K::Text: {
            EvalItems out;
            for (char32_t c : decodeUtf8(v.asText())) out.push_back(EvalValue::text(encodeUtf8(std::u32string(1, c))));
            return out;
        }
        case K::List:
        case K::Tuple:
        case K::Set: return v.items();
        case K::Mapping:
        case K::Parent: {
            EvalItems out;
            for (const auto& [k, x] : v.entries()) out.push_back(k);
            return out;
        }
        default: fail("'" + kindName(v) + "' object is not iterable");
    }
}

// Sorts by merging copies of the two halves back into items. The order comes from ordered(), which
// may throw for values it cannot compare; items is then left partly overwritten, so pass a list
// that can be thrown away. The indices stay within bounds even when comparisons are inconsistent,
// as they can be with NaN.
void mergeSort(EvalItems& items) {
    if (items.size() < 2) return;
    const size_t mid = items.size() / 2;
    EvalItems left(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(mid));
    EvalItems right(items.begin() + static_cast<std::ptrdiff_t>(mid), items.end());
    mergeSort(left);
    mergeSort(right);
    size_t i = 0, j = 0, k = 0;
    while (i < left.size() && j < right.size()) {
        // Stable: take from the right only when it is strictly smaller.
        if (ordered("<", right[j], left[i]))
            items[k++] = right[j++];
        else
            items[k++] = left[i++];
    }
    while (i < left.size()) items[k++] = left[i++];
    while (j < right.size()) items[k++] = right[j++];
}

// Returns a shortened view into s, not a copy. A text of blanks alone gives an empty view, which
// toInt and toFloat refuse.
std::string_view stripBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Floats are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Texts must be whole decimal
// numbers with an optional sign and surrounding blanks: ' +12 ' gives 12, while '1.5' is refused.
EvalValue toInt(const EvalValue& v) {
    using K = EvalValue::Kind;
    if (v.isIntLike()) return EvalValue::integer(v.asInt());
    if (v.kind() == K::Float) {
        const double d = v.asFloat();
        if (std::isnan(d) || std::isinf(d)) fail("cannot convert float " + reprFloat(d) + " to integer");
        const double t = std::trunc(d);
        // The limit is 2 to the 63rd, which a double holds exactly, unlike the largest 64-bit
        // integer. The upper test therefore refuses equality, while the lower bound itself still
        // fits. The check must precede the cast, which is undefined for values out of range.
        if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) fail("integer overflow");
        return EvalValue::integer(static_cast<std::int64_t>(t));
    }
    if (v.kind() == K::Text) {
        std::string_view s = stripBlanks(v.asText());
        std::string digits;
        // from_chars accepts a minus but no plus, so the plus is dropped. The minus is converted
        // together with the digits, which lets the smallest 64-bit integer through.
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            if (s[0] == '-') digits = "-";
            s.remove_prefix(1);
        }
        // Rules out a second sign, inner blanks and empty input, which leaves only overflow for
        // the conversion below to report.
        if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
            fail("invalid literal for int() with base 10: " + reprText(v.asText()));
        digits += s;
        std::int64_t out = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        if (r.ec != std::errc()) fail("integer overflow");
        return EvalValue::integer(out);
    }
    fail("int() argument must be a string or a number, not '" + kindName(v) + "'");
}

// The text is first matched against the number form by hand, because from_chars alone would also
// take words such as inf and nan and would stop quietly at trailing characters.
EvalValue toFloat(const EvalValue& v) {
    if (v.isNumber()) return EvalValue::real(v.asFloat());
    if (v.kind() == EvalValue::Kind::Text) {
        std::string s(stripBlanks(v.asText()));
        // A decimal number: sign, digits with an optional point, an optional exponent.
        size_t p = 0;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        // Counts digits on both sides of the point together, so 5. and .5 pass while a lone point
        // does not.
        size_t mantissa = 0;
        while (p < s.size() && isDigit(s[p])) ++p, ++mantissa;
        if (p < s.size() && s[p] == '.') {
            ++p;
            while (p < s.size() && isDigit(s[p])) ++p, ++mantissa;
        }
        bool ok = mantissa > 0;
        bool negativeExponent = false;
        if (ok && p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            ++p;
            if (p < s.size() && (s[p] == '+' || s[p] == '-')) negativeExponent = s[p++] == '-';
            ok = p < s.size() && isDigit(s[p]);
            while (p < s.size() && isDigit(s[p])) ++p;
        }
        if (ok && p == s.size()) {
            const bool negative = !s.empty() && s[0] == '-';
            // from_chars does not accept a leading plus; a minus stays in place and is converted
            // with the digits.
            if (!s.empty() && s[0] == '+') s.erase(0, 1);
            double d = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), d);
            // As for number literals, d is not written in this case. 1e400 gives infinity and
            // -1e-400 gives -0.0.
            if (r.ec == std::errc::result_out_of_range)
                d = negativeExponent ? (negative ? -0.0 : 0.0)
                                     : (negative ? -std::numeric_limits<double>::infinity()
                                                 : std::numeric_limits<double>::infinity());
            else if (r.ec != std::errc())
                ok = false;
            if (ok) return EvalValue::real(d);
        }
        fail("could not convert string to float: " + reprText(v.asText()));
    }
    fail("float() argument must be a string or a number, not '" + kindName(v) + "'");
}

// A single argument is taken as a collection to search, several are compared with each other:
// min([3, 1]) and min(3, 1) both give 1. A single number fails in elementsOf.
EvalValue minMax(const std::string& name, const EvalItems& args) {
    if (args.empty()) fail(name + " expected at least 1 argument, got 0");
    EvalItems items = args.size() == 1 ? elementsOf(args[0]) : args;
    if (items.empty()) fail(name + "() arg is an empty sequence");
    EvalValue best = items[0];
    for (size_t k = 1; k < items.size(); ++k) {
        // The comparison is strict, so of equal items the first one is kept.
        const bool better = name == "min" ? ordered("<", items[k], best) : ordered(">", items[k], best);
        if (better) best = items[k];
    }
    return best;
}

// Dispatches by name over arguments that are already evaluated. Branches that read args[0] rely on
// arity() having thrown for a wrong count.
EvalValue callBuiltin(const std::string& name, const EvalItems& args) {
    auto arity = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi)
            fail(name + "() takes " + (lo == hi ? std::to_string(lo) : "at most " + std::to_string(hi)) +
                 " argument(s) (" + std::to_string(args.size()) + " given)");
    };
    using K = EvalValue::Kind;
    if (name == "len") {
        arity(1, 1);
        const EvalValue& v = args[0];
        // Counts code points, in line with subscripts, slices and elementsOf, so every index below
        // len() is a valid one.
        if (v.kind() == K::Text) return EvalValue::integer(static_cast<std::int64_t>(decodeUtf8(v.asText()).size()));
        if (v.kind() == K::List || v.kind() == K::Tuple || v.kind() == K::Set)
            return EvalValue::integer(static_cast<std::int64_t>(v.items().size()));
        if (v.isMapping()) return EvalValue::integer(static_cast<std::int64_t>(v.entries().size()));
        fail("object of type '" + kindName(v) + "' has no len()");
    }
    if (name == "bool") {
        arity(0, 1);
        // Without an argument the result is the type's empty value: False here, and an empty text,
        // 0 and 0.0 in the branches below.
        return EvalValue::boolean(!args.empty() && truth(args[0]));
    }
    if (name == "str") {
        arity(0, 1);
        return EvalValue::text(args.empty() ? std::string() : str(args[0]));
    }
    if (name == "int") {
        arity(0, 1);
        return args.empty() ? EvalValue::integer(0) : toInt(args[0]);
    }
    if (name == "float") {
        arity(0, 1);
        return args.empty() ? EvalValue::real(0.0) : toFloat(args[0]);
    }
    if (name == "abs") {
        arity(1, 1);
        const EvalValue& v = args[0];
        if (v.isIntLike()) {
            const std::int64_t i = v.asInt();
            // The smallest integer has no positive counterpart in 64 bits, so negating it would
            // overflow.
            if (i == std::numeric_limits<std::int64_t>::min()) fail("integer overflow");
            return EvalValue::integer(i < 0 ? -i : i);
        }
        if (v.kind() == K::Float) return EvalValue::real(std::fabs(v.asFloat()));
        fail("bad operand type for abs(): '" + kindName(v) + "'");
    }
    if (name == "min" || name == "max") return minMax(name, args);
    if (name == "set" || name == "list" || name == "tuple" || name == "sorted") {
        // sorted needs its argument, while set, list and tuple without one give an empty
        // collection.
        if (name == "sorted") arity(1, 1); else arity(0, 1);
        EvalItems items = args.empty() ? EvalItems() : elementsOf(args[0]);
        if (name == "set") return EvalValue::set(items);
        if (name == "tuple") return EvalValue::tuple(std::move(items));
        if (name == "sorted") mergeSort(items);
        return EvalValue::list(std::move(items));
    }
    fail("'" + name + "' is not callable");
}

// ---------------------------------------------------------------------------------------------
// Evaluation

class Evaluator {
public:
    // names is kept by reference, so the scope must live until eval() returns. With builtins off,
    // a name like len is undefined unless the scope itself holds it.
    explicit Evaluator(const EvalScope& names, bool builtins = true, bool datesOnly = false)
        : names_(names), builtins_(builtins), datesOnly_(datesOnly) {}

    // Computes a node by recursion into its kids and does not change the tree, so a cached tree
    // can be evaluated by several threads at once. The nesting limit of the parser bounds the
    // recursion.
    EvalValue eval(const Node& n) {
        using K = EvalValue::Kind;
        switch (n.type) {
            case Node::Const: return n.value;
            case Node::Name: return lookup(n.name);
            case Node::ListDisp: return EvalValue::list(evalAll(n.kids));
            case Node::TupleDisp: return EvalValue::tuple(evalAll(n.kids));
            case Node::SetDisp: return EvalValue::set(evalAll(n.kids));
            case Node::MapDisp: {
                EvalEntries entries;
                for (size_t k = 0; k + 1 < n.kids.size(); k += 2) {
                    // Two separate statements fix the order, key before value; as arguments of a
                    // single call their order would be open.
                    EvalValue key = eval(*n.kids[k]);
                    EvalValue value = eval(*n.kids[k + 1]);
                    entries.emplace_back(std::move(key), std::move(value));
                }
                return EvalValue::mapping(entries);
            }
            case Node::Unary: {
                const EvalValue v = eval(*n.kids[0]);
                // Dates get the first chance, since the number test after it would refuse them.
                if (auto dated = dateUnary(n.ops[0], v)) return *dated;
                if (!v.isNumber()) fail("bad operand type for unary " + n.ops[0] + ": '" + kindName(v) + "'");
                if (v.kind() == K::Float) return EvalValue::real(n.ops[0] == "-" ? -v.asFloat() : v.asFloat());
                const std::int64_t i = v.asInt();
                if (n.ops[0] == "+") return EvalValue::integer(i);
                // Negating the smallest integer would overflow. It cannot be written as a literal
                // but can be computed, as in -9223372036854775807 - 1.
                if (i == std::numeric_limits<std::int64_t>::min()) fail("integer overflow");
                return EvalValue::integer(-i);
            }
            case Node::Not: return EvalValue::boolean(!truth(eval(*n.kids[0])));
            case Node::And:
            // The result is an operand, not a boolean: 0 or 'x' gives 'x', and 0 and 'x' gives 0.
            // Operands after the deciding one are not evaluated, so an expression can guard a
            // later part that would otherwise fail.
            case Node::Or: {
                EvalValue v = eval(*n.kids[0]);
                for (size_t k = 1; k < n.kids.size(); ++k) {
                    const bool t = truth(v);
                    if (n.type == Node::And ? !t : t) return v;
                    v = eval(*n.kids[k]);
                }
                return v;
            }
            case Node::Cond:
                // The test is kids[1], and only the chosen branch is evaluated, so an undefined
                // name in the other one goes unnoticed.
                return truth(eval(*n.kids[1])) ? eval(*n.kids[0]) : eval(*n.kids[2]);
            case Node::Compare: {
                EvalValue left = eval(*n.kids[0]);
                for (size_t k = 0; k < n.ops.size(); ++k) {
                    // Each operand is computed once and moves over to be the left side of the next
                    // pair. In 1 < 5 < 3 < x the second comparison is false, so the result is
                    // False and x is not looked up.
                    EvalValue right = eval(*n.kids[k + 1]);
                    if (!compare(n.ops[k], left, right)) return EvalValue::boolean(false);
                    left = std::move(right);
                }
                return EvalValue::boolean(true);
            }
            case Node::Arith: {
                EvalValue acc = eval(*n.kids[0]);
                for (size_t k = 0; k < n.ops.size(); ++k) acc = binaryOp(n.ops[k], acc, eval(*n.kids[k + 1]));
                return acc;
            }
            case Node::Primary: return evalPrimary(n);
        }
        fail("unknown expression");
    }

private:
    EvalKeywords evalKeywords(const Trailer& call) {
        EvalKeywords out;
        for (size_t k = 0; k < call.keywords.size(); ++k) out.emplace_back(call.keywords[k], eval(*call.keywordValues[k]));
        return out;
    }

    EvalItems evalAll(const std::vector<NodePtr>& kids) {
        EvalItems out;
        out.reserve(kids.size());
        for (const auto& k : kids) out.push_back(eval(*k));
        return out;
    }

    // The caller's scope comes first, so an entry named len there hides the built-in one.
    EvalValue lookup(const std::string& name) {
        if (auto it = names_.find(name); it != names_.end()) return it->second;
        if (builtins_ && isCallableBuiltin(name)) return EvalValue::builtin(name);
        fail("name '" + name + "' is not defined");
    }

    static bool compare(const std::string& op, const EvalValue& a, const EvalValue& b) {
        using K = EvalValue::Kind;
        if (op == "==") return equals(a, b);
        if (op == "!=") return !equals(a, b);
        // The operands swap: in a in b, the container is the right-hand side.
        if (op == "in") return contains(b, a);
        if (op == "not in") return !contains(b, a);
        if (op == "is" || op == "is not") {
            // Identity has no meaning for values that are copied around, so at least one side must
            // be None or a boolean. Then x is None works for any x, while 1 is 1 is refused.
            auto constant = [](const EvalValue& v) { return v.kind() == K::None || v.kind() == K::Bool; };
            if (!constant(a) && !constant(b))
                fail("'" + op + "' is only allowed with None, True or False");
            // Kinds are compared first, so 1 is True gives False. asBool() is reached only when
            // both sides are booleans.
            const bool same = a.kind() == b.kind() && (a.kind() == K::None || a.asBool() == b.asBool());
            return op == "is" ? same : !same;
        }
        return ordered(op, a, b);
    }

    static std::int64_t indexOf(const EvalValue& v) {
        if (!v.isIntLike()) fail("indices must be integers, not " + kindName(v));
        return v.asInt();
    }

    // Mappings are read by key, and a missing key is an error; get in evalPrimary is the lenient
    // way. Texts and sequences take an integer, where a negative one counts from the end: with
    // three items, -1 becomes 2 and -4 becomes -1, which is out of range.
    static EvalValue subscript(const EvalValue& base, const EvalValue& key) {
        using K = EvalValue::Kind;
        if (base.isMapping()) {
            // Tested before the search, so a key of an unusable kind gets its own error and is not
            // reported as missing.
            if (!isKeyKind(key)) fail("unhashable type: '" + kindName(key) + "'");
            if (const EvalValue* v = base.find(key)) return *v;
            fail("key " + repr(key) + " not found");
        }
        if (base.kind() == K::Text) {
            // Decoded so that positions count code points; indexing the bytes could cut a
            // character in two.
            const std::u32string cps = decodeUtf8(base.asText());
            std::int64_t i = indexOf(key);
            const auto n = static_cast<std::int64_t>(cps.size());
            if (i < 0) i += n;
            if (i < 0 || i >= n) fail("string index out of range");
            return EvalValue::text(encodeUtf8(cps.substr(static_cast<size_t>(i), 1)));
        }
        if (base.isSequence()) {
            std::int64_t i = indexOf(key);
            const auto n = static_cast<std::int64_t>(base.items().size());
            if (i < 0) i += n;
            if (i < 0 || i >= n) fail(kindName(base) + " index out of range");
            return base.items()[static_cast<size_t>(i)];
        }
        fail("'" + kindName(base) + "' object is not subscriptable");
    }

    // Bounds outside the range are pulled in instead of refused, unlike in subscript(). For
    // 'abcde'[-2:], lo is 3 and hi is 5, which gives de; for [-9:2], lo becomes 0.
    EvalValue slice(const EvalValue& base, const Trailer& tr) {
        using K = EvalValue::Kind;
        if (base.kind() != K::Text && !base.isSequence()) fail("'" + kindName(base) + "' object is not subscriptable");
        const std::u32string cps = base.kind() == K::Text ? decodeUtf8(base.asText()) : std::u32string();
        const auto n = static_cast<std::int64_t>(base.kind() == K::Text ? cps.size() : base.items().size());
        // A bound that was left out and one that evaluates to None both fall back to the default.
        auto bound = [&](const NodePtr& node, std::int64_t dflt) {
            if (!node) return dflt;
            const EvalValue v = eval(*node);
            if (v.isNone()) return dflt;
            if (!v.isIntLike()) fail("slice indices must be integers or None");
            std::int64_t i = v.asInt();
            if (i < 0) i = std::max<std::int64_t>(i + n, 0);
            return std::min(i, n);
        };
        const std::int64_t lo = bound(tr.lo, 0);
        // Keeps hi from falling below lo: [4:2] becomes [4:4], an empty result, where the
        // subtraction below would otherwise go negative and turn into a huge count.
        const std::int64_t hi = std::max(bound(tr.hi, n), lo);
        const auto from = static_cast<size_t>(lo), count = static_cast<size_t>(hi - lo);
        if (base.kind() == K::Text) return EvalValue::text(encodeUtf8(cps.substr(from, count)));
        EvalItems part(base.items().begin() + static_cast<std::ptrdiff_t>(from),
                       base.items().begin() + static_cast<std::ptrdiff_t>(from + count));
        return base.kind() == K::List ? EvalValue::list(std::move(part)) : EvalValue::tuple(std::move(part));
    }

    // Carries one value through the trailers from left to right. An attribute looks one trailer
    // ahead, because there is no value for a bound method: name and call are handled together, and
    // k is moved past the call.
    EvalValue evalPrimary(const Node& n) {
        using K = EvalValue::Kind;
        EvalValue cur = eval(*n.kids[0]);
        const auto& trs = n.trailers;
        for (size_t k = 0; k < trs.size(); ++k) {
            const Trailer& tr = trs[k];
            switch (tr.kind) {
                case Trailer::Attr: {
                    const bool called = k + 1 < trs.size() && trs[k + 1].kind == Trailer::Call;
                    if (isDateKind(cur)) {
                        if (called) {
                            // Moving k here consumes the call, so the loop does not apply it a
                            // second time to the result.
                            const Trailer& call = trs[++k];
                            cur = dateCall(cur, tr.name, evalAll(call.args), evalKeywords(call));
                        } else {
                            cur = dateAttribute(cur, tr.name);
                        }
                        break;
                    }
                    // Stands before get and parent attributes, so with datesOnly_ both are refused
                    // whatever the value. The tree alone cannot show the kind of a value, which is
                    // why this is tested during evaluation.
                    if (datesOnly_) fail("'" + kindName(cur) + "' object has no attribute '" + tr.name + "'");
                    if (tr.name == "get" && cur.isMapping()) {
                        if (!called) fail("the method get must be called");
                        const EvalItems args = evalAll(trs[k + 1].args);
                        if (args.empty() || args.size() > 2)
                            fail("get expected 1 or 2 arguments, got " + std::to_string(args.size()));
                        if (!isKeyKind(args[0])) fail("unhashable type: '" + kindName(args[0]) + "'");
                        const EvalValue* v = cur.find(args[0]);
                        // A missing key gives the second argument, or None without one. The
                        // default is evaluated even when the key is found.
                        cur = v ? *v : (args.size() == 2 ? args[1] : EvalValue());
                        ++k;
                        break;
                    }
                    if (cur.kind() != K::Parent)
                        fail("'" + kindName(cur) + "' object has no attribute '" + tr.name + "'");
                    // An attribute that the parent values do not hold reads as False instead of
                    // raising an error.
                    const EvalValue* v = cur.findText(tr.name);
                    cur = v ? *v : EvalValue::boolean(false);
                    break;
                }
                case Trailer::Call: {
                    // A date facility can be called directly; the empty name tells dateCall that
                    // no method was named.
                    if (cur.kind() == K::DateFacility) {
                        cur = dateCall(cur, "", evalAll(tr.args), evalKeywords(tr));
                        break;
                    }
                    if (cur.kind() != K::Builtin) fail("'" + kindName(cur) + "' object is not callable");
                    if (!tr.keywords.empty()) fail(cur.builtinName() + "() takes no keyword arguments");
                    cur = callBuiltin(cur.builtinName(), evalAll(tr.args));
                    break;
                }
                case Trailer::Index: cur = subscript(cur, eval(*tr.args[0])); break;
                case Trailer::Slice: cur = slice(cur, tr); break;
            }
        }
        return cur;
    }

    const EvalScope& names_;
    bool builtins_ = true;
    bool datesOnly_ = false;  // attributes are read only on the date facilities and their values
};

// Refuses every form of the tree that a domain may not hold (see restrictedDomainEval).
void checkDomainTree(const Node& n) {
    // Descends through the whole tree before anything is evaluated, so a forbidden form is refused
    // even in a branch that evaluation would skip, such as the right side of an "or".
    switch (n.type) {
        case Node::Const:
        case Node::Name: return;
        case Node::SetDisp: fail("a set is not allowed in a domain");
        case Node::Arith: fail("the operator '" + n.ops[0] + "' is not allowed in a domain");
        case Node::Cond: fail("a conditional expression is not allowed in a domain");
        case Node::Unary:
            // Only a sign directly before a number passes: -1 is accepted, while -x and --1 are
            // refused.
            if (n.kids[0]->type != Node::Const || !n.kids[0]->value.isNumber())
                fail("the sign '" + n.ops[0] + "' is only allowed before a number in a domain");
            return;
        case Node::Compare:
            for (const auto& op : n.ops)
                if (op == "is" || op == "is not") fail("the operator '" + op + "' is not allowed in a domain");
            break;
        case Node::Primary:
            for (size_t k = 0; k < n.trailers.size(); ++k) {
                const Trailer& tr = n.trailers[k];
                if (tr.kind == Trailer::Index) {
                    checkDomainTree(*tr.args[0]);
                    continue;
                }
                if (tr.kind == Trailer::Slice) fail("a slice is not allowed in a domain");
                // get followed by its call is the only attribute and the only call let through.
                // The pair is recognised together, so get without a call is refused as an
                // attribute.
                const bool getCall = tr.kind == Trailer::Attr && tr.name == "get" && k + 1 < n.trailers.size() &&
                                     n.trailers[k + 1].kind == Trailer::Call;
                if (!getCall) {
                    if (tr.kind == Trailer::Attr) fail("the attribute '" + tr.name + "' is not allowed in a domain");
                    fail("calls are not allowed in a domain");
                }
                // Steps over the call just accepted; otherwise the next round would refuse it.
                const Trailer& call = n.trailers[++k];
                if (!call.keywords.empty()) fail("get takes no keyword arguments");
                for (const auto& arg : call.args) checkDomainTree(*arg);
            }
            break;
        default: break;
    }
    // Reached by the forms that did not return above. For a Primary this checks the atom, since
    // its trailers were handled in the loop.
    for (const auto& kid : n.kids) checkDomainTree(*kid);
}

// Refuses every form of the tree that a filter's domain may not hold (see restrictedFilterEval).
void checkFilterTree(const Node& n) {
    switch (n.type) {
        case Node::SetDisp: fail("a set is not allowed in a filter's domain");
        case Node::Cond: fail("a conditional expression is not allowed in a filter's domain");
        case Node::Arith:
            // Sums and products share one node type, and a chain can mix operators, so each one is
            // tested: a * b % c is refused for its second.
            for (const auto& op : n.ops)
                if (op != "+" && op != "-" && op != "*" && op != "/")
                    fail("the operator '" + op + "' is not allowed in a filter's domain");
            break;
        case Node::Unary:
            if (n.ops[0] != "-") fail("the sign '" + n.ops[0] + "' is not allowed in a filter's domain");
            break;
        case Node::Compare:
            for (const auto& op : n.ops)
                if (op == "is" || op == "is not") fail("the operator '" + op + "' is not allowed in a filter's domain");
            break;
        case Node::Primary:
            // Attributes and calls pass at this point, because whether they belong to a date
            // depends on values. Evaluator settles that with datesOnly set. The expressions in
            // arguments and subscripts are not in kids, so they have to be visited here.
            for (const Trailer& tr : n.trailers) {
                if (tr.kind == Trailer::Slice) fail("a slice is not allowed in a filter's domain");
                for (const auto& arg : tr.args) checkFilterTree(*arg);
                for (const auto& value : tr.keywordValues) checkFilterTree(*value);
            }
            break;
        default: break;
    }
    for (const auto& kid : n.kids) checkFilterTree(*kid);
}

// Accepts constants, a single sign before a number, and displays built from these. Names, calls
// and arithmetic are refused, so [1, -2] passes while 1 + 2 and --1 do not.
bool isLiteralTree(const Node& n) {
    switch (n.type) {
        case Node::Const: return true;
        case Node::Unary:
            return n.kids[0]->type == Node::Const && n.kids[0]->value.isNumber();
        case Node::ListDisp:
        case Node::TupleDisp:
        case Node::SetDisp:
        case Node::MapDisp:
            for (const auto& k : n.kids)
                if (!isLiteralTree(*k)) return false;
            return true;
        default: return false;
    }
}

}  // namespace


// Parses afresh on each call and neither reads nor fills the expression cache, so it does not
// count in restrictedEvalParseCount().
EvalValue literalEval(std::string_view text) {
    // The decoded result is dropped; the call is made for its check of the encoding.
    decodeUtf8(text);
    Parser parser(Lexer(text).run());
    const NodePtr tree = parser.parseAll();
    if (!isLiteralTree(*tree)) throw EvalError("malformed node or string: " + reprText(std::string(text)));
    // isLiteralTree has ruled out names, so the empty scope is never consulted. Evaluator holds it
    // by reference, and the temporary lives until the end of this full expression, so the
    // evaluator must not be stored in a variable here.
    return Evaluator(EvalScope()).eval(*tree);
}

namespace {
// Parsed expressions by text: the views evaluate the same few modifiers for every record and
// every change, so each distinct text is parsed once. A text that cannot be parsed keeps its
// error. The cache is dropped whole when it grows past its bound.
struct ParsedExpression {
    // Null means that parsing failed and error holds the message. The tree is const because every
    // user of the cached text shares it.
    std::shared_ptr<const Node> tree;
    std::string error;
};
// Maps each text to its parse result under one mutex. Entries are handed out as shared pointers,
// so a tree in use survives the clearing of the map by another thread.
class ExpressionTreeCache {
public:
    static constexpr size_t kBound = 20000;
    std::shared_ptr<const ParsedExpression> get(std::string_view text) {
        {
            // The lock covers just the search and is released before parsing, so a long text does
            // not hold up other threads. Two threads may therefore parse the same new text at the
            // same time.
            std::lock_guard lock(mutex_);
            if (auto it = entries_.find(text); it != entries_.end()) return it->second;
        }
        auto parsed = std::make_shared<ParsedExpression>();
        try {
            decodeUtf8(text);  // refuses a text that is not UTF-8
            Parser parser(Lexer(text).run());
            parsed->tree = parser.parseAll();
        } catch (const EvalError& e) {
            // The failure is stored like a success, so a bad text is not parsed again on each use.
            // Exceptions of other types pass through and leave no entry.
            parsed->error = e.what();
        }
        std::lock_guard lock(mutex_);
        // Tested before inserting, which keeps the map at kBound entries or fewer.
        if (entries_.size() >= kBound) entries_.clear();
        ++parses_;
        // If another thread has stored the same text meanwhile, emplace keeps that entry and
        // returns it, and the result parsed here is dropped.
        return entries_.emplace(std::string(text), std::move(parsed)).first->second;
    }
    size_t parses() const {
        std::lock_guard lock(mutex_);
        return parses_;
    }

private:
    mutable std::mutex mutex_;
    // std::less<> permits a search by string_view without building a string for each lookup.
    std::map<std::string, std::shared_ptr<const ParsedExpression>, std::less<>> entries_;
    // Counts finished parses, including failed ones and those whose result lost the race to be
    // stored. Clearing the map does not reset it.
    size_t parses_ = 0;
};
// A function-local static is built on first use, and the language guarantees that this happens
// once even when several threads arrive together.
ExpressionTreeCache& expressionTreeCache() {
    static ExpressionTreeCache cache;
    return cache;
}
}  // namespace

size_t restrictedEvalParseCount() { return expressionTreeCache().parses(); }

// The widest of the three cached entry points: no check of the tree, with built-ins, get and
// parent attributes available. The local shared pointer keeps the tree alive during evaluation.
EvalValue restrictedEval(std::string_view text, const EvalScope& names) {
    const auto parsed = expressionTreeCache().get(text);
    // A stored failure is thrown as a new EvalError with the original message, so a caller cannot
    // tell a cached error from a fresh one.
    if (!parsed->tree) throw EvalError(parsed->error);
    return Evaluator(names).eval(*parsed->tree);
}

EvalValue restrictedFilterEval(std::string_view text, const EvalScope& names) {
    const auto parsed = expressionTreeCache().get(text);
    if (!parsed->tree) throw EvalError(parsed->error);
    // Needed on every call, since the same text may have entered the cache through restrictedEval,
    // which accepts more forms.
    checkFilterTree(*parsed->tree);
    // Built-ins are off and attributes limited to dates, so len(x) fails as an undefined name
    // unless the scope defines len.
    return Evaluator(names, false, true).eval(*parsed->tree);
}

// Checks the stricter domain rules first and then evaluates without built-ins. Attributes need no
// limit during evaluation, because checkDomainTree has left only called get.
EvalValue restrictedDomainEval(std::string_view text, const EvalScope& names) {
    const auto parsed = expressionTreeCache().get(text);
    if (!parsed->tree) throw EvalError(parsed->error);
    checkDomainTree(*parsed->tree);
    return Evaluator(names, false).eval(*parsed->tree);
}

}  // namespace tabulo::utils_odoo_conn
